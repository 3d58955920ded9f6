/*
 * Opens the target with O_TRUNC and writes each piece with pwrite at its own offset, so no shared
 * file position is moved and pieces may arrive in any order.
 */
#include "platform/OffsetFile.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace tessel::platform {

std::optional<OffsetFile> OffsetFile::Create(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return std::nullopt;
    return OffsetFile(std::move(fd));
}

bool OffsetFile::WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    // Positions beyond the largest off_t are refused before the cast could make them negative.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::pwrite(m_fd.Get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(position + done));
        // An interrupted call is retried. Short writes continue at position + done, and a write of
        // 0 bytes counts as failure so the loop cannot spin.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace tessel::platform
