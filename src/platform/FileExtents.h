#pragma once
/// Where a file's bytes lie on its device: the extents the file system reports through the FIEMAP
/// ioctl, and the device a path lives on. The disk check uses them to name the files over a block
/// that read slowly or failed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tessel::platform {

/// One run of a file's bytes: `physical` is the byte offset on the file system's device (the
/// partition, not the whole disk).
struct FileExtent {
    std::uint64_t logical = 0;
    std::uint64_t physical = 0;
    std::uint64_t length = 0;
};

/// The extents of the regular file at `path`, after the file system has written out its delayed
/// allocations (FIEMAP_FLAG_SYNC). Extents without a place on the disk yet, inline data and
/// encoded extents are left out. Nothing when the file cannot be opened or the file system has no
/// FIEMAP (then the caller knows it cannot say where the file lies).
std::optional<std::vector<FileExtent>> FileExtents(const std::filesystem::path& path);

/// The device number (st_dev) of the file system holding `path`, without following a last
/// symbolic link; nothing when it cannot be examined.
std::optional<std::uint64_t> DeviceOfPath(const std::filesystem::path& path);

}  // namespace tessel::platform
