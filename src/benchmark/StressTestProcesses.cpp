/*
 * Lists the processes under procRoot and keeps the pid of each whose executable file name equals
 * kStressTestProgram without regard to case, whose user id is userId and whose folder matches the
 * program folder. The program folder is canonicalized once before the loop, and each process
 * folder is only lexically normalized before being compared with it.
 */
#include "benchmark/StressTestProcesses.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/ProcessList.h"

namespace tessel {
namespace {

// Matches by length first, then byte by byte through tolower: "DISPLAY3D.EXE" matches
// "Display3D.exe".
bool SameTextIgnoringCase(std::string_view left, std::string_view right) {
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::vector<int> FindOwnStressTests(const std::filesystem::path& programFolder, std::uint32_t userId,
                                    const std::filesystem::path& procRoot) {
    std::vector<int> found;
    std::error_code error;
    // Resolves "." and ".." and any existing links in the program folder; when that fails, the
    // lexical normal form is compared instead.
    std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, error);
    if (error) folder = programFolder.lexically_normal();
    const auto processes = platform::ListProcesses(procRoot);
    // An unreadable process list yields an empty result rather than an error.
    if (!processes) return found;
    for (const platform::ProcessEntry& process : *processes) {
        if (!SameTextIgnoringCase(process.executable.filename().string(), kStressTestProgram)) continue;
        if (process.userId != userId) continue;
        if (process.executable.parent_path().lexically_normal() != folder) continue;
        found.push_back(process.pid);
    }
    return found;
}

}  // namespace tessel
