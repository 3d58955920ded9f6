/*
 * Wraps the platform layer's process list, spawning, power, memory and volume queries into the
 * plain answers the pages use, turning failures into false, zero or empty. Process matching lowers
 * ASCII letters on both sides. IsProcessRunning accepts a substring of the file name, while ending
 * processes needs the exact name, the current user and a pid other than this process. RunProgram
 * starts executables directly and hands other files to xdg-open.
 */
#include "app/SystemHelpers.h"

#include <algorithm>
#include <system_error>

#include "base/Log.h"
#include "platform/MemoryStatus.h"
#include "platform/Process.h"

namespace tessel {
namespace {

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A file counts as executable when it is a regular file with any execute bit set; errors,
// directories and missing files give false.
bool IsExecutableFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

}  // namespace

bool IsProcessRunning(std::string_view name, const std::vector<platform::ProcessEntry>& processes) {
    const std::string wanted = AsciiLower(name);
    return std::any_of(processes.begin(), processes.end(), [&](const platform::ProcessEntry& process) {
        // A substring match, so a name matches any executable file name that contains it; an empty
        // name matches every listed process.
        return AsciiLower(process.executable.filename().string()).find(wanted) != std::string::npos;
    });
}

bool IsProcessRunning(std::string_view name) {
    const auto processes = platform::ListProcesses();
    // A failed listing reads as not running.
    return processes && IsProcessRunning(name, *processes);
}

std::vector<int> SelectProcessesToEnd(const std::vector<platform::ProcessEntry>& processes, std::string_view name,
                                      std::uint32_t userId, int selfPid) {
    std::vector<int> selected;
    const std::string wanted = AsciiLower(name);
    // An empty name selects nothing, unlike IsProcessRunning, where it matches everything.
    if (wanted.empty()) return selected;
    for (const auto& process : processes) {
        if (process.pid == selfPid || process.userId != userId) continue;
        if (AsciiLower(process.executable.filename().string()) == wanted) selected.push_back(process.pid);
    }
    return selected;
}

bool KillProcessesByName(std::string_view name) {
    const auto processes = platform::ListProcesses();
    if (!processes) return false;
    // The result stays true even when some terminations fail; their results reach only the trace.
    for (const int pid :
         SelectProcessesToEnd(*processes, name, platform::CurrentUserId(), platform::CurrentProcessId())) {
        // TerminateProcess checks the owner again on the process itself, so a pid reused by another
        // user's process in the meantime is left alone.
        const auto result = platform::TerminateProcess(pid);
        TESSEL_TRACE("app", "ending " << name << " (" << pid << "): " << static_cast<int>(result));
    }
    return true;
}

bool IsOnBattery(const platform::PowerStatus& status) {
    return status.acLine == platform::AcLineStatus::Offline;
}

bool IsOnBattery() {
    return IsOnBattery(platform::ReadPowerStatus());
}

std::uint64_t GetAvailablePhysicalMemoryKB() {
    const auto memory = platform::ReadMemoryStatus();
    // Integer division truncates, so 1536 bytes gives 1 KiB.
    return memory ? memory->availablePhysical / 1024 : 0;
}

std::uint64_t GetLargestFreeSpace(const std::vector<platform::Volume>& volumes, std::uint64_t& totalFree,
                                  std::uint64_t& totalSize) {
    // The totals are added to, not reset, so callers must zero them first; an empty list leaves
    // them untouched and returns 0.
    std::uint64_t largest = 0;
    for (const auto& volume : volumes) {
        totalFree += volume.availableBytes;
        totalSize += volume.totalBytes;
        largest = std::max(largest, volume.availableBytes);
    }
    return largest;
}

std::uint64_t GetLargestFreeSpace(std::uint64_t& totalFree, std::uint64_t& totalSize) {
    return GetLargestFreeSpace(platform::FixedVolumes(), totalFree, totalSize);
}

std::uint32_t Wow64Access(std::uint32_t access, bool want64BitView, bool os64Bit) {
    return want64BitView && os64Bit ? access | kKeyWow64_64Key : access;
}

std::string GetProcessImagePath(int pid) {
    if (pid <= 4) return {};
    const auto path = platform::ProcessExecutablePath(pid);
    return path ? path->string() : std::string();
}

bool RunProgram(const std::filesystem::path& file, const std::vector<std::string>& arguments) {
    // An absolute path is never searched in PATH, and never read as an option by xdg-open.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    // A relative path is resolved against the current directory before use.
    if (error || file.empty()) return false;
    std::vector<std::string> argv;
    if (IsExecutableFile(absolute)) {
        argv.push_back(absolute.string());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    } else {
        // Only the file is passed to xdg-open; the arguments are dropped for files that are not
        // executable.
        argv = {"xdg-open", absolute.string()};
    }
    // The child runs on alone; the platform's reaper collects it when it ends.
    const auto started = platform::Spawn(argv);
    if (!started) TESSEL_TRACE("app", started.message);
    return static_cast<bool>(started);
}

bool CreateProcessAndWait(const std::vector<std::string>& arguments, bool wait) {
    if (arguments.empty() || arguments.front().empty()) return false;
    const auto started = platform::Spawn(arguments);
    if (!started) {
        TESSEL_TRACE("app", started.message);
        return false;
    }
    // Waiting has no time limit, so the caller blocks until the child ends; without wait, the
    // child is left running on its own.
    if (wait) started.child->Wait();
    return true;
}

}  // namespace tessel
