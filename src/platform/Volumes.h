#pragma once
/// Fixed volumes (the drives GetLogicalDrives and GetDiskFreeSpaceEx report) with their space.
///
/// A fixed volume is a mount of a block device (source "/dev/...") with a disk file system:
/// ext2/3/4, xfs, btrfs, vfat, exfat, ntfs, ntfs3, fuseblk (ntfs-3g), f2fs, jfs, reiserfs,
/// hfsplus. Pseudo and network file systems, tmpfs, overlay and squashfs (snap packages on loop
/// devices) are left out. A device mounted several times (bind mounts, btrfs subvolumes) is one
/// volume, at its shortest mount point.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

struct MountEntry {
    std::string device;                ///< the mount source, "/dev/sda2"
    std::filesystem::path mountPoint;  ///< with the \040-style escapes decoded
    std::string fileSystem;            ///< "ext4"
};

struct Volume {
    MountEntry mount;
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;       ///< free blocks, including those kept for root
    std::uint64_t availableBytes = 0;  ///< free for an ordinary user
};

struct VolumeTotals {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    std::uint64_t availableBytes = 0;
};

/// The fixed volumes named by the text of a mountinfo file, one per device, in the order of
/// their first mount. Malformed lines are skipped.
std::vector<MountEntry> ParseFixedMounts(std::string_view mountInfo);

/// The fixed volumes of `mountInfo` with their space (statvfs); mounts that cannot be queried are
/// left out.
std::vector<Volume> FixedVolumes(std::string_view mountInfo);

/// The fixed volumes of this machine, from /proc/self/mountinfo.
std::vector<Volume> FixedVolumes();

/// The sums over `volumes`.
VolumeTotals SumVolumes(const std::vector<Volume>& volumes);

/// The bytes an ordinary user may still write on the file system holding `path`; a path that does
/// not exist yet is asked about through the nearest folder above it that does (a folder about to be
/// created). Nothing when no such folder can be queried (GetDiskFreeSpaceEx of the folder's drive).
std::optional<std::uint64_t> AvailableBytesAt(const std::filesystem::path& path);

}  // namespace tessel::platform
