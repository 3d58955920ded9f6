#pragma once
/// A disk or partition opened for reading only, the way the disk check reads it: block by block,
/// past the page cache, so every read is timed against the disk itself and nothing is ever written.
///
/// Open uses `O_RDONLY | O_DIRECT` and reads into a buffer aligned to the device's logical sector
/// size (at least 4096 bytes). A device or file system that refuses direct I/O is opened buffered
/// instead, and after every read the pages just read are dropped from the cache
/// (`POSIX_FADV_DONTNEED`), so a later read of the same block goes to the disk again. The size
/// comes from `BLKGETSIZE64` and the sector size from `BLKSSZGET`; for a regular file (tests) they
/// are its length and 512. Opening needs read permission on the device node: root or the group
/// `disk` on most systems. The descriptor is close-on-exec.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/UniqueFd.h"

namespace tessel::platform {

class BlockDevice {
public:
    /// Why a device could not be opened.
    struct OpenError {
        int error = 0;            ///< errno of the failed open
        bool permission = false;  ///< EACCES or EPERM: the user may not read the device
    };

    /// Opens `path` ("/dev/sda") for reading. `direct` false skips the direct attempt.
    static std::variant<std::unique_ptr<BlockDevice>, OpenError> Open(const std::string& path, bool direct = true);

    /// Whether this user may open `path` for reading (access(2) with R_OK), without opening it.
    static bool MayRead(const std::string& path);

    ~BlockDevice();
    BlockDevice(const BlockDevice&) = delete;
    BlockDevice& operator=(const BlockDevice&) = delete;

    struct ReadOutcome {
        std::size_t bytes = 0;  ///< bytes read (less than asked at the device's end)
        int error = 0;          ///< errno of a failed read, 0 on success
        bool Ok() const { return error == 0; }
    };

    /// Reads `length` bytes (at most MaxReadLength()) at byte `offset` into the device's own buffer.
    /// With direct I/O an unaligned offset or length is widened to whole sectors inside the
    /// buffer; the outcome counts only the bytes asked for. A read at or past the end returns 0
    /// bytes without an error.
    ReadOutcome ReadAt(std::uint64_t offset, std::size_t length);

    /// The bytes of the last read, valid until the next one.
    const std::uint8_t* Data() const { return m_buffer + m_dataOffset; }

    std::uint64_t SizeBytes() const { return m_sizeBytes; }
    std::uint32_t SectorSize() const { return m_sectorSize; }
    /// True when reads bypass the page cache (O_DIRECT was accepted).
    bool Direct() const { return m_direct; }
    static constexpr std::size_t MaxReadLength() { return 1u << 20; }

private:
    BlockDevice() = default;
    UniqueFd m_fd;
    std::uint8_t* m_buffer = nullptr;
    std::size_t m_bufferSize = 0;
    std::size_t m_dataOffset = 0;
    std::uint64_t m_sizeBytes = 0;
    std::uint32_t m_sectorSize = 512;
    bool m_direct = false;
};

}  // namespace tessel::platform
