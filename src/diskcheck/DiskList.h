#pragma once
// The disks and partitions the disk check offers: every whole disk of /sys/block, numbered as the
// hardware service numbers its physical disk table, each followed by its partitions with the file
// system mounted on them. A disk that holds a file system without a partition table gets one
// partition entry that covers the whole disk.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

/// One entry of the list: a whole disk or one partition of it.
struct TDISKINFO {
    std::string name;             // the disk's model, or the partition's mount point (else its name)
    std::int32_t diskNumber = 0;  // the disk's number in the physical disk table
    std::string device;           // the node under /dev to read: "sda", "sda2", "loop0"
    std::string diskDevice;       // the whole disk's node ("sda" for "sda2")
    std::string model;            // the whole disk's model and serial, for the scan map
    std::string serial;
    std::string fileSystem;  // "ext4"; "" when nothing is mounted
    std::filesystem::path mountPoint;
    std::uint64_t totalBytes = 0;
    std::uint32_t bytesPerSector = 512;
    std::uint64_t startOffset = 0;  // byte range on the whole disk (0 and totalBytes for a disk)
    std::uint64_t endOffset = 0;
    bool isPhysical = false;
};

struct DiskListOptions {
    /// Loop devices with something attached are listed after the disks (tests, disk images).
    bool includeLoopDevices = false;
};

/// The list from a tree laid out like "/" (`sysRoot`, "/" in the program) and the text of
/// /proc/self/mountinfo.
std::vector<TDISKINFO> ReadDiskList(const std::string& sysRoot, std::string_view mountInfo,
                                    const DiskListOptions& options = {});

/// The combo box line: "%s  (%s)" for a disk, "  %s  (%s)" for a partition (name, size text).
std::string DiskEntryText(const TDISKINFO& entry);

}  // namespace tessel
