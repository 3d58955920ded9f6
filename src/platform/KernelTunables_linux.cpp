/*
 * Resolves a tunable name to a file under the root only after every '/'-separated component passes
 * the check, then reads or writes that file directly. Reads cap the file at 64 KiB and drop
 * trailing line breaks and blanks; writes truncate an existing file, send the value and a '\n' in
 * one write, and report EACCES or EPERM as NoRight.
 */
#include "platform/KernelTunables.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/UniqueFd.h"

namespace tessel::platform {

bool IsValidTunablePath(std::string_view path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    // The bound lets a trailing slash yield one more, empty part: "net/" gives "net", then start 4
    // equals the size and the empty part is rejected.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

bool HasTunableRight() {
    return ::geteuid() == 0;
}

std::optional<std::string> ReadKernelTunable(const std::filesystem::path& root, std::string_view path) {
    if (!IsValidTunablePath(path)) return std::nullopt;
    std::optional<std::string> text = ReadWholeFile(root / std::string(path), std::size_t{64} * 1024);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ' || text->back() == '\t')) text->pop_back();
    return text;
}

TunableWrite WriteKernelTunable(const std::filesystem::path& root, std::string_view path, std::string_view value) {
    if (!IsValidTunablePath(path) || value.find('\n') != std::string_view::npos) return TunableWrite::Failed;
    const std::filesystem::path file = root / std::string(path);
    // O_NOFOLLOW makes open fail when the last component is a symbolic link, and without O_CREAT a
    // missing tunable fails too; both answer Failed.
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return (errno == EACCES || errno == EPERM) ? TunableWrite::NoRight : TunableWrite::Failed;
    const std::string line = std::string(value) + "\n";
    const ssize_t written = ::write(fd.Get(), line.data(), line.size());
    if (written == static_cast<ssize_t>(line.size())) return TunableWrite::Done;
    // A short write counts as Failed; a refusal at write time is also NoRight.
    return (written < 0 && (errno == EACCES || errno == EPERM)) ? TunableWrite::NoRight : TunableWrite::Failed;
}

}  // namespace tessel::platform
