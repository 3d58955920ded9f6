/*
 * Answers from the file system alone. Unit activity comes from systemd's state link under the run
 * root; running programs come from the process list and each process's cmdline under the proc
 * root.
 */
#include "platform/SystemServices.h"

#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/ProcessList.h"

namespace tessel::platform {
namespace {

bool NamesProgram(const std::filesystem::path& path, std::string_view name) {
    // Only the last path component is compared: "/usr/sbin/tlp" names "tlp", and an empty name
    // names nothing.
    return !name.empty() && path.filename() == name;
}

}  // namespace

bool SystemUnitActive(std::string_view unit, const std::filesystem::path& runRoot) {
    // Rejecting '/' keeps the lookup inside the units folder.
    if (unit.empty() || unit.find('/') != std::string_view::npos) return false;
    std::error_code error;
    // The state file is a symbolic link to the invocation id: its own presence is what counts.
    const auto status =
        std::filesystem::symlink_status(runRoot / "systemd" / "units" / ("invocation:" + std::string(unit)), error);
    // symlink_status does not follow the link, so a link whose target is missing still counts.
    return !error && std::filesystem::exists(status);
}

bool ProgramRunning(std::string_view name, const std::filesystem::path& procRoot) {
    const auto processes = ListProcesses(procRoot);
    if (!processes) return false;
    const int self = ::getpid();
    for (const auto& process : *processes) {
        if (process.pid == self) continue;
        if (NamesProgram(process.executable, name)) return true;
        std::ifstream file(procRoot / std::to_string(process.pid) / "cmdline", std::ios::binary);
        std::string argument;
        // cmdline holds NUL-separated arguments; argv[0] and argv[1] are checked, e.g. "python3"
        // then "/usr/bin/tlp". A process that ended after listing leaves no file to read and gives
        // no match.
        for (int index = 0; index < 2 && std::getline(file, argument, '\0'); ++index) {
            if (NamesProgram(argument, name)) return true;
        }
    }
    return false;
}

}  // namespace tessel::platform
