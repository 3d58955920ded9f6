/*
 * Builds the process list by walking a /proc-style folder. It keeps each entry whose name is a pid
 * and whose executable link can be read, adds the owner's uid from ProcessUserId, and sorts the
 * result by pid. ProcessExecutablePath and ProcessUserId come from Process.h.
 */
#include "platform/ProcessList.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "platform/Process.h"

namespace tessel::platform {
namespace {

bool ParseProcessId(const std::string& name, int& pid) {
    // A leading '0' is refused, so names like "0" or "007" never count as processes.
    if (name.empty() || name.front() == '0') return false;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, pid);
    return error == std::errc() && stop == end && pid > 0;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> ListProcesses(const std::filesystem::path& procRoot) {
    std::error_code error;
    std::filesystem::directory_iterator it(procRoot, error);
    if (error) return std::nullopt;
    std::vector<ProcessEntry> processes;
    // A process that ends while the folder is read simply drops out; the listing goes on.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        // An iteration error ends the walk with what was gathered so far, rather than failing the
        // call.
        if (error) break;
        int pid = 0;
        if (!ParseProcessId(it->path().filename().string(), pid)) continue;
        auto executable = ProcessExecutablePath(pid, procRoot);
        if (!executable) continue;
        processes.push_back({pid, std::move(*executable), ProcessUserId(pid, procRoot)});
    }
    // Directory order is unspecified, so the entries are sorted to give the ascending pid order
    // the header promises.
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return processes;
}

std::uint32_t CurrentUserId() {
    return static_cast<std::uint32_t>(::getuid());
}

}  // namespace tessel::platform
