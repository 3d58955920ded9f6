/*
 * Applies a staged update at start and arranges for the program to start again after exit.
 * RestartProgramAtExit stores the program path and arguments in a function-local static, points
 * g_restart at it and registers RestartNow with atexit only once. A later call overwrites the
 * stored request, so the last call decides what starts. RestartNow runs after main returns and
 * swaps the process image.
 */
#include "app/ProgramUpdate.h"

#include <cstdlib>
#include <mutex>

#include "base/Log.h"
#include "platform/ProcessImage.h"
#include "update/ReleaseKey.h"

namespace tessel {
namespace {

// What the exit handler starts; set once, read after main has returned.
struct RestartRequest {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};
// Stays null until RestartProgramAtExit runs; RestartNow then does nothing.
RestartRequest* g_restart = nullptr;

void RestartNow() {
    if (g_restart == nullptr) return;
    if (!platform::ReplaceProcessImage(g_restart->program, g_restart->arguments)) {
        TESSEL_WARN("update", "the program could not be started again");
    }
}

}  // namespace

update::ApplyResult ApplyStagedUpdateAtStart(const std::filesystem::path& programFolder,
                                             std::string_view runningVersion) {
    const auto result = update::ApplyStagedUpdate(programFolder, update::ReleasePublicKey(), runningVersion);
    if (result != update::ApplyResult::NothingStaged) {
        TESSEL_WARN("update", "staged update: " << update::ApplyResultName(result));
    }
    return result;
}

void RestartProgramAtExit(const std::filesystem::path& programFolder, std::vector<std::string> arguments) {
    static std::once_flag registered;
    static RestartRequest request;
    request.program = programFolder / "Tessel";
    request.arguments = std::move(arguments);
    // With no arguments, the program path becomes the only argument.
    if (request.arguments.empty()) request.arguments.push_back(request.program.string());
    g_restart = &request;
    // call_once keeps repeated calls from registering RestartNow more than once.
    std::call_once(registered, [] {
        if (std::atexit(RestartNow) != 0) TESSEL_WARN("update", "the restart after exit could not be arranged");
    });
}

}  // namespace tessel
