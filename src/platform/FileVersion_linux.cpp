/*
 * Reads a binary's version text by opening it, capping what may be read at kMaxVersionFileBytes,
 * and giving ReadElfSectionText a pread-based reader.
 */
#include "platform/FileVersion.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/ElfVersion.h"
#include "platform/UniqueFd.h"

namespace tessel::platform {

std::string FileVersion(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open of a FIFO from blocking; such files and other non-regular ones are
    // then refused by the S_ISREG check.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        TESSEL_TRACE("platform", "no file version for " << file << ": errno " << errno);
        return {};
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const auto limit = std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), kMaxVersionFileBytes);
    return ReadElfSectionText(
        [&](std::uint64_t offset, std::span<std::uint8_t> out) {
            // Bytes past limit count as missing, even when the file is longer.
            if (offset > limit || limit - offset < out.size()) return false;
            std::size_t done = 0;
            // pread may return fewer bytes than asked. The loop continues where it stopped and
            // retries after EINTR, and a zero return means end of file.
            while (done < out.size()) {
                const auto count =
                    ::pread(fd.Get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) return false;  // the file shrank under us
                done += static_cast<std::size_t>(count);
            }
            return true;
        },
        limit, kFileVersionSection);
}

}  // namespace tessel::platform
