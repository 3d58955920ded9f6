#pragma once
// Disks and optical drives: /sys/block, the mount of "/" in /proc/self/mountinfo, and
// /proc/sys/dev/cdrom/info.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/HardwareProbe.h"
#include "probe/NameTable.h"

namespace tessel::probe {

/// The whole disks the disk pages list, in the order of the disk table: names in natural order,
/// without loop, ram, zram, device-mapper, md, optical, floppy and hidden multipath devices.
std::vector<std::string> ListDiskNames(const SysRoot& root);

struct DiskFacts {
    std::string name;   // "sda", "nvme0n1"
    std::string model;  // device model, else the name of the controller it sits on
    std::uint64_t sizeBytes = 0;
    bool rotational = true;
    std::string firmware;
    std::string transport;  // "SATA", "IDE", "NVMe", "USB", "Virtio", "SCSI", "MMC"; "" unknown
    std::string linkSpeed;  // "6.0 Gb/s", "PCIe 8.0 GT/s x4"
    int queueDepth = 0;
    std::uint64_t discardMaxBytes = 0;
    std::string device;  // the resolved device folder (SCSI device or NVMe controller)
};

/// A disk of /sys/block. The PCI name table names the controller of a disk without a model.
DiskFacts ReadDisk(const SysRoot& root, const std::string& name, const NameTable& pciNames);

/// What the disk's own answers add: the ATA IDENTIFY data and the health data (empty when they
/// could not be read).
struct DiskExtras {
    std::string model;  // the full ATA model (the SCSI layer cuts it to 16 characters)
    std::string firmware;
    std::int32_t rotationRate = 0;  // IDENTIFY word 217: RPM; 1 = not rotating; 0 unknown
    std::optional<std::int64_t> powerOnHours;
    bool smart = false;  // SMART data could be read
};

/// The ATA IDENTIFY page of a SATA or IDE disk: the copy the kernel keeps for everyone to read
/// (/sys/class/ata_device/devP.D/id), else the disk's own answer through SG_IO (root only);
/// nothing for other disks or when neither can be read.
std::optional<std::vector<std::uint8_t>> ReadAtaIdentifyPage(const SysRoot& root, const DiskFacts& disk);

/// The text of an ata_device "id" attribute (256 hexadecimal words, eight to a line) as the
/// 512-byte page the disk sends; nothing unless it holds exactly 256 words.
std::optional<std::vector<std::uint8_t>> ParseAtaIdentifyWords(std::string_view text);

/// IDENTIFY (model, firmware, rotation rate) and, with root, SMART: power-on hours.
DiskExtras ReadDiskExtras(const SysRoot& root, const DiskFacts& disk);

/// Whether the disk has no spinning platters: every NVMe disk, a disk whose IDENTIFY data says
/// so (rate 1); without a rate from IDENTIFY, the kernel's "rotational" flag.
bool IsSolidState(const DiskFacts& disk, const DiskExtras& extras);

/// "固态硬盘", "7200 转/分" (IDENTIFY's rate), or "" for a spinning disk of unknown speed.
std::string RotationText(const DiskFacts& disk, const DiskExtras& extras);

/// The disk record: product, "500 GB", "固态硬盘" or "7200 转/分", firmware, "1234 小时",
/// interface, transfer rate, "S.M.A.R.T., NCQ, TRIM".
THarddiskParams DiskRecord(const DiskFacts& disk, const DiskExtras& extras);

/// "1234 小时"; "" when unknown.
std::string PowerOnText(const std::optional<std::int64_t>& hours);

/// The main disk as the summary shows it: "Samsung SSD 860 EVO 500GB (500 GB / 固态硬盘)".
std::string MainDiskText(const DiskFacts& disk, const DiskExtras& extras);

/// The device number ("major:minor") and source of the last mount of "/" in a mountinfo text.
struct RootMount {
    unsigned major = 0;
    unsigned minor = 0;
    std::string source;  // "/dev/nvme0n1p2"
};
std::optional<RootMount> ParseRootMount(std::string_view mountinfo);

/// The whole disk holding "/" ("nvme0n1"): through its partition, device-mapper layers and, for
/// file systems with anonymous device numbers (btrfs), the mount source; "" when not found.
std::string MainDiskName(const SysRoot& root);

/// Capabilities of each optical drive, from /proc/sys/dev/cdrom/info: drive name → "Can write
/// DVD-R" → value.
using CdromCapabilities = std::map<std::string, std::map<std::string, bool>>;
CdromCapabilities ParseCdromInfo(std::string_view text);

/// The optical drives (sr*): product with " DVD刻录机"/" CD刻录机" for writers, and what they
/// can write ("刻录能力") or read ("读取能力").
std::vector<TOpticalParams> ReadOpticalDrives(const SysRoot& root);

/// The ancestor of a resolved device path that is a PCI function ("/sys/devices/pci0000:00/
/// 0000:00:1f.2"); "" when the device is not on PCI.
std::string PciAncestor(std::string_view devicePath);

}  // namespace tessel::probe
