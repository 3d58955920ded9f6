#pragma once
/// The processes of the machine with their executables and owners: the stand-in for the tool-help
/// process snapshot.
///
/// Read from /proc (or a tree laid out like it). A process is named by its executable
/// (`readlink /proc/PID/exe`), never by the 15-character `comm`. Processes whose executable cannot
/// be read (kernel threads, other users' processes when we are not root, processes that ended
/// while the list was read) are left out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tessel::platform {

struct ProcessEntry {
    int pid = 0;
    std::filesystem::path executable;     ///< as ProcessExecutablePath gives it
    std::optional<std::uint32_t> userId;  ///< the real uid; nothing when /proc/PID/status is unreadable
};

/// Every process of `procRoot` with a readable executable, in ascending pid order; nothing when
/// the folder itself cannot be listed.
std::optional<std::vector<ProcessEntry>> ListProcesses(const std::filesystem::path& procRoot = "/proc");

/// The real uid of this process.
std::uint32_t CurrentUserId();

}  // namespace tessel::platform
