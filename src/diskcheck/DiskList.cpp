/*
 * Builds the disk check's list from sysfs and the mount table. Each whole disk becomes one entry,
 * followed at once by its partitions, and each partition entry is a copy of its disk's entry with
 * a narrower byte range and its own mount details. Disks take the service's numbers in list order,
 * up to eight slots, and loop devices, when asked for, carry on the numbering after that.
 */
#include "diskcheck/DiskList.h"

#include <algorithm>

#include "core/TextHelpers.h"
#include "diskcheck/DiskCheckRules.h"
#include "platform/Volumes.h"
#include "probe/BlockDevices.h"
#include "probe/NameTable.h"
#include "probe/ProbeFiles.h"

namespace tessel {
namespace {

// The service's physical disk table has room for this many disks.
constexpr std::size_t kPhysicalDiskSlots = 8;

std::uint64_t Sectors(const probe::SysRoot& root, const std::string& path) {
    // A missing or negative value reads as 0, so a size that cannot be read leaves a zero-sized
    // range instead of an error.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, probe::ReadNumber(root, path).value_or(0)));
}

struct Partition {
    std::string name;
    std::int64_t number = 0;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

std::vector<Partition> PartitionsOf(const probe::SysRoot& root, const std::string& disk) {
    std::vector<Partition> partitions;
    const std::string folder = "/sys/block/" + disk;
    // Only children that have a "partition" file count as partitions; the other entries of the
    // disk's folder are skipped.
    for (const auto& name : probe::ListDirectory(root, folder)) {
        const std::string path = probe::JoinPath(folder, name);
        const auto number = probe::ReadNumber(root, probe::JoinPath(path, "partition"));
        if (!number) continue;
        // sysfs counts partition offsets and sizes in 512-byte units whatever the sector size.
        partitions.push_back({name, *number, Sectors(root, probe::JoinPath(path, "start")) * 512,
                              Sectors(root, probe::JoinPath(path, "size")) * 512});
    }
    // Sorts by partition number, not by name, so sda10 comes after sda2.
    std::sort(partitions.begin(), partitions.end(),
              [](const Partition& a, const Partition& b) { return a.number < b.number; });
    return partitions;
}

const platform::MountEntry* MountOf(const std::vector<platform::MountEntry>& mounts, std::string_view device) {
    for (const auto& mount : mounts) {
        // Matches on the base name of the mounted device, and the first mount found wins.
        if (probe::BaseName(mount.device) == device) return &mount;
    }
    return nullptr;
}

std::string SerialOf(const probe::SysRoot& root, const std::string& disk) {
    const std::string folder = "/sys/block/" + disk;
    // The first non-empty attribute in this order wins; a loop device ends up with its backing
    // file's path.
    for (const char* attribute : {"device/serial", "serial", "device/wwid", "wwid", "loop/backing_file"}) {
        std::string value = probe::ReadAttribute(root, probe::JoinPath(folder, attribute));
        if (!value.empty()) return value;
    }
    return {};
}

void AddDisk(std::vector<TDISKINFO>& list, const probe::SysRoot& root, const std::string& disk, std::int32_t number,
             const std::vector<platform::MountEntry>& mounts, const probe::NameTable& pciNames) {
    TDISKINFO entry;
    entry.isPhysical = true;
    entry.diskNumber = number;
    entry.device = disk;
    entry.diskDevice = disk;
    const probe::DiskFacts facts = probe::ReadDisk(root, disk, pciNames);
    // A disk that reports no model is shown under its device name.
    entry.model = facts.model.empty() ? disk : facts.model;
    entry.serial = SerialOf(root, disk);
    entry.name = entry.model;
    entry.totalBytes = facts.sizeBytes;
    const auto sector = probe::ReadNumber(root, "/sys/block/" + disk + "/queue/logical_block_size");
    // bytesPerSector keeps its default of 512 unless sysfs gives a positive size.
    if (sector && *sector > 0) entry.bytesPerSector = static_cast<std::uint32_t>(*sector);
    entry.endOffset = entry.totalBytes;
    list.push_back(entry);

    const auto addPartition = [&](const std::string& device, std::uint64_t start, std::uint64_t size) {
        // Copying the disk entry carries over diskNumber, diskDevice, model, serial and
        // bytesPerSector, so the partition is read through its whole disk at startOffset.
        TDISKINFO partition = entry;
        partition.isPhysical = false;
        partition.device = device;
        partition.totalBytes = size;
        partition.startOffset = start;
        partition.endOffset = start + size;
        partition.name = device;
        if (const platform::MountEntry* mount = MountOf(mounts, device)) {
            partition.fileSystem = mount->fileSystem;
            partition.mountPoint = mount->mountPoint;
            // A mounted partition is named by its mount point; otherwise it keeps its device name.
            partition.name = mount->mountPoint.string();
        }
        list.push_back(std::move(partition));
    };
    const auto partitions = PartitionsOf(root, disk);
    for (const auto& partition : partitions) addPartition(partition.name, partition.start, partition.size);
    // A file system on the bare disk, with no partition table, is listed as one partition that
    // covers the whole disk from offset 0.
    if (partitions.empty() && MountOf(mounts, disk) != nullptr) addPartition(disk, 0, entry.totalBytes);
}

}  // namespace

std::vector<TDISKINFO> ReadDiskList(const std::string& sysRoot, std::string_view mountInfo,
                                    const DiskListOptions& options) {
    const probe::SysRoot root(sysRoot);
    const auto mounts = platform::ParseFixedMounts(mountInfo);
    // A disk without a model of its own (virtio) is named after its controller, as the hardware
    // page names it.
    const probe::NameTable pciNames = probe::NameTable::Load(root, "pci.ids");
    std::vector<TDISKINFO> list;
    // The service's numbering: the position in its list of disks.
    const auto disks = probe::ListDiskNames(root);
    std::int32_t number = 0;
    // Disks beyond the eighth slot are left out, so the numbers stay within the service's table.
    for (; static_cast<std::size_t>(number) < disks.size() && static_cast<std::size_t>(number) < kPhysicalDiskSlots;
         ++number) {
        AddDisk(list, root, disks[static_cast<std::size_t>(number)], number, mounts, pciNames);
    }
    if (options.includeLoopDevices) {
        for (const auto& name : probe::ListDirectory(root, "/sys/block")) {
            // Loop devices with a size of 0 have nothing attached and are skipped.
            if (!name.starts_with("loop") || Sectors(root, "/sys/block/" + name + "/size") == 0) continue;
            // Continues from the number after the last disk, so loop numbers never collide with
            // disk numbers.
            AddDisk(list, root, name, number++, mounts, pciNames);
        }
    }
    return list;
}

std::string DiskEntryText(const TDISKINFO& entry) {
    // Partitions are indented two spaces under their disk, as in "  /home  (500 GB)".
    return (entry.isPhysical ? "" : "  ") + entry.name + "  (" + DiskSizeText(entry.totalBytes) + ")";
}

}  // namespace tessel
