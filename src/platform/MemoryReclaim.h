#pragma once
/// Asks the system to reclaim memory on the user's behalf, the one-click memory optimisation that
/// Windows performs by emptying the working sets of all processes.
///
/// Linux offers no per-process working-set trim for other processes. With cgroup v2 a cgroup's
/// "memory.reclaim" file reclaims memory of that cgroup's processes proactively (kernel 5.19+). The
/// cgroup used is the user's own slice ("user-<uid>.slice") containing this process, or this
/// process's own cgroup when there is no such slice; only a cgroup this user may write to is
/// touched. The amount asked for is a quarter of what the cgroup uses ("memory.current").
#include <cstdint>
#include <filesystem>
#include <string>

namespace tessel::platform {

enum class ReclaimStatus {
    Reclaimed,    ///< the kernel was asked and took back memory (possibly less than asked)
    Unsupported,  ///< no cgroup v2 memory controller with "memory.reclaim" here
    Denied,       ///< the file exists but this user may not write it
    Failed,       ///< another error; see `detail`
};

struct ReclaimResult {
    ReclaimStatus status = ReclaimStatus::Unsupported;
    std::filesystem::path cgroup;  ///< the cgroup folder that was asked (empty when none)
    std::uint64_t requestedBytes = 0;
    std::string detail;
};

/// `root` is the file-system root ("/" for the real machine; a fixture tree in tests): the files
/// read are <root>/proc/self/cgroup, <root>/proc/self/mountinfo (where cgroup2 is mounted, else
/// <root>/sys/fs/cgroup and <root>/sys/fs/cgroup/unified are tried) and the cgroup's
/// memory.current and memory.reclaim.
ReclaimResult ReclaimUserMemory(const std::filesystem::path& root = "/");

}  // namespace tessel::platform
