/*
 * Implements BlockDevice on Linux. Open tries a direct, read-only open and falls back to a
 * buffered one, then takes the size and sector size from the block ioctls or from the file's
 * length, and allocates one aligned buffer that every ReadAt reuses. ReadAt clamps the request to
 * the device end, widens it to whole sectors when direct, and records where the asked-for bytes
 * begin in the buffer, so Data() points at them. A direct read refused with EINVAL switches the
 * descriptor to buffered for the rest of its life, and buffered reads drop their pages from the
 * cache afterwards.
 */
#include "platform/BlockDevice.h"

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::platform {
namespace {

// The buffer is aligned to the larger of this and the sector size, so a disk with 512-byte sectors
// still gets a 4096-aligned buffer.
constexpr std::size_t kMinimumAlignment = 4096;

}  // namespace

std::variant<std::unique_ptr<BlockDevice>, BlockDevice::OpenError> BlockDevice::Open(const std::string& path,
                                                                                     bool direct) {
    int fd = -1;
    bool opened = false;
    if (direct) {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        opened = fd >= 0;
        // EINVAL: the file system under a regular file does not do direct I/O (tmpfs).
        if (!opened && errno != EINVAL) return OpenError{errno, errno == EACCES || errno == EPERM};
    }
    if (!opened) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return OpenError{errno, errno == EACCES || errno == EPERM};
    }
    std::unique_ptr<BlockDevice> device(new BlockDevice());
    device->m_fd = UniqueFd(fd);
    // m_direct is true only when the direct open succeeded; a fallback after EINVAL leaves it
    // false.
    device->m_direct = opened;

    struct stat info {};
    // From here m_fd owns the descriptor, so these early returns drop it along with the device.
    if (::fstat(fd, &info) != 0) return OpenError{errno, false};
    if (S_ISBLK(info.st_mode)) {
        std::uint64_t size = 0;
        int sector = 0;
        if (::ioctl(fd, BLKGETSIZE64, &size) != 0) return OpenError{errno, false};
        // A failed BLKSSZGET or a non-positive answer keeps the default of 512.
        if (::ioctl(fd, BLKSSZGET, &sector) == 0 && sector > 0)
            device->m_sectorSize = static_cast<std::uint32_t>(sector);
        device->m_sizeBytes = size;
    } else {
        device->m_sizeBytes = static_cast<std::uint64_t>(info.st_size);
    }
    const std::size_t alignment = std::max<std::size_t>(kMinimumAlignment, device->m_sectorSize);
    // One sector more than the largest read, for a read widened at both ends.
    device->m_bufferSize = MaxReadLength() + 2 * alignment;
    void* buffer = nullptr;
    if (::posix_memalign(&buffer, alignment, device->m_bufferSize) != 0) return OpenError{ENOMEM, false};
    device->m_buffer = static_cast<std::uint8_t*>(buffer);
    return device;
}

bool BlockDevice::MayRead(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

BlockDevice::~BlockDevice() {
    std::free(m_buffer);
}

BlockDevice::ReadOutcome BlockDevice::ReadAt(std::uint64_t offset, std::size_t length) {
    length = std::min(length, MaxReadLength());
    if (offset >= m_sizeBytes) return {};
    // A read near the end covers only what remains: size 10000, offset 9000 and length 4096 give
    // 1000.
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, m_sizeBytes - offset));
    for (;;) {
        std::uint64_t start = offset;
        std::size_t count = length;
        if (m_direct) {
            const std::uint64_t sector = m_sectorSize;
            // Example with 512-byte sectors, offset 1000 and length 100: start is 512, end is
            // 1536, count is 1024 and m_dataOffset is 488.
            start = offset / sector * sector;
            const std::uint64_t end = (offset + length + sector - 1) / sector * sector;
            count = static_cast<std::size_t>(end - start);
        }
        m_dataOffset = static_cast<std::size_t>(offset - start);
        std::size_t done = 0;
        int error = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_fd.Get(), m_buffer + done, count - done, static_cast<off_t>(start + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        // The retry runs the whole body again with m_direct false, so start and count are
        // recomputed unwidened.
        if (error == EINVAL && m_direct) {
            // Direct I/O accepted at open but refused on reading: go on buffered.
            const int flags = ::fcntl(m_fd.Get(), F_GETFL);
            if (flags >= 0 && ::fcntl(m_fd.Get(), F_SETFL, flags & ~O_DIRECT) == 0) {
                m_direct = false;
                continue;
            }
        }
        // This runs on the error path too, and its result is ignored.
        if (!m_direct) {
            ::posix_fadvise(m_fd.Get(), static_cast<off_t>(start), static_cast<off_t>(count), POSIX_FADV_DONTNEED);
        }
        if (error != 0) return {0, error};
        // The widened read may cover more than was asked. In the example above, done 1024 less 488
        // gives 536, which is capped to the 100 asked for.
        const std::size_t useful = done > m_dataOffset ? done - m_dataOffset : 0;
        return {std::min(useful, length), 0};
    }
}

}  // namespace tessel::platform
