#include "platform/MemoryReclaim.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/UniqueFd.h"

namespace tessel::platform {
namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cgroup v2 path of this process: the line "0::/path" of /proc/self/cgroup.
std::string UnifiedCgroupPath(const std::filesystem::path& root) {
    std::istringstream lines(ReadText(root / "proc/self/cgroup"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("0::")) return line.substr(3);
    }
    return {};
}

// Where cgroup2 is mounted: the mount point of the "cgroup2" line of mountinfo (field 5, before the
// " - " separator, whose first field after it is the file-system type).
std::filesystem::path Cgroup2Mount(const std::filesystem::path& root) {
    std::istringstream lines(ReadText(root / "proc/self/mountinfo"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto separator = line.find(" - ");
        if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line.substr(0, separator));
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {}
        if (!field.empty() && field.front() == '/') return root / field.substr(1);
    }
    for (const char* candidate : {"sys/fs/cgroup", "sys/fs/cgroup/unified"}) {
        if (std::filesystem::exists(root / candidate / "cgroup.controllers")) return root / candidate;
    }
    return {};
}

}  // namespace

ReclaimResult ReclaimUserMemory(const std::filesystem::path& root) {
    ReclaimResult result;
    const std::string own = UnifiedCgroupPath(root);
    const std::filesystem::path mount = Cgroup2Mount(root);
    if (own.empty() || mount.empty()) return result;

    // The user's slice above this process when there is one, else this process's own cgroup.
    const std::string slice = "user-" + std::to_string(::getuid()) + ".slice";
    std::filesystem::path relative;
    std::filesystem::path chosen;
    for (const auto& part : std::filesystem::path(own).relative_path()) {
        relative /= part;
        if (part == slice) chosen = relative;
    }
    if (chosen.empty()) chosen = relative;
    const std::filesystem::path folder = mount / chosen;
    result.cgroup = folder;
    const std::filesystem::path reclaim = folder / "memory.reclaim";
    if (!std::filesystem::exists(reclaim)) return result;

    std::uint64_t current = 0;
    std::istringstream(ReadText(folder / "memory.current")) >> current;
    result.requestedBytes = current / 4;
    if (result.requestedBytes == 0) {
        result.status = ReclaimStatus::Reclaimed;
        return result;
    }
    const UniqueFd file(::open(reclaim.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file) {
        result.status = errno == EACCES || errno == EPERM ? ReclaimStatus::Denied : ReclaimStatus::Failed;
        result.detail = std::strerror(errno);
        return result;
    }
    const std::string amount = std::to_string(result.requestedBytes);
    const ssize_t written = ::write(file.Get(), amount.data(), amount.size());
    // EAGAIN: the kernel reclaimed what it could but less than asked; that still freed memory.
    if (written == static_cast<ssize_t>(amount.size()) || (written < 0 && errno == EAGAIN)) {
        result.status = ReclaimStatus::Reclaimed;
    } else {
        result.status = errno == EACCES || errno == EPERM ? ReclaimStatus::Denied : ReclaimStatus::Failed;
        result.detail = std::strerror(errno);
    }
    TESSEL_TRACE("platform", "memory reclaim of " << folder << " asked " << result.requestedBytes << " bytes");
    return result;
}

}  // namespace tessel::platform
