/*
 * Lists where a regular file's data lies on its device by calling the FIEMAP ioctl in batches, and
 * reports the device number a path lives on. FileExtents keeps only the extents that have a known
 * place on the disk.
 */
#include "platform/FileExtents.h"

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "platform/UniqueFd.h"

namespace tessel::platform {

std::optional<std::vector<FileExtent>> FileExtents(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link as the last component, and O_NONBLOCK keeps the open of a
    // FIFO from hanging. Non-regular files are then refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    constexpr std::uint32_t kBatch = 128;
    std::vector<std::uint8_t> storage(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    std::vector<FileExtent> extents;
    std::uint64_t start = 0;
    for (;;) {
        // The buffer is cleared each round so the request's reserved fields and the extent slots
        // start at zero.
        std::memset(storage.data(), 0, storage.size());
        auto* map = reinterpret_cast<fiemap*>(storage.data());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        // Any ioctl failure, including a file system without FIEMAP, gives nothing rather than a
        // partial list.
        if (::ioctl(fd.Get(), FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        if (map->fm_mapped_extents == 0) break;
        bool last = false;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_LAST) last = true;
            // The next batch starts after this extent even when the extent is left out, so skipped
            // extents are not asked for again.
            start = extent.fe_logical + extent.fe_length;
            constexpr std::uint32_t kNoPlace =
                FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_ENCODED;
            if (extent.fe_flags & kNoPlace) continue;
            extents.push_back({extent.fe_logical, extent.fe_physical, extent.fe_length});
        }
        // A short batch, or an extent marked last, ends the walk; a full batch without that mark
        // asks again from start.
        if (last || map->fm_mapped_extents < kBatch) break;
    }
    return extents;
}

std::optional<std::uint64_t> DeviceOfPath(const std::filesystem::path& path) {
    struct stat info {};
    // lstat gives the device of a symbolic link itself rather than of its target.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_dev);
}

}  // namespace tessel::platform
