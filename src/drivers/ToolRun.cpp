/*
 * Runs a tool from an argument vector with both outputs captured and LC_ALL set to C.UTF-8, waits
 * for it, and reports whether it started and succeeded. LastLine picks the final line of trimmed
 * text.
 */
#include "drivers/ToolRun.h"

#include "base/Log.h"
#include "base/TextCodec.h"
#include "platform/Process.h"

namespace tessel::drivers {

ToolRun RunTool(const std::vector<std::string>& arguments) {
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    options.error = platform::OutputMode::Capture;
    // The tools' messages are read, so they must not come in the user's language.
    options.environment.push_back({"LC_ALL", std::string("C.UTF-8")});
    ToolRun run;
    auto spawned = platform::Spawn(arguments, options);
    // When the spawn fails, started stays false and error holds the spawn's message, not the
    // tool's own output.
    if (!spawned) {
        run.error = spawned.message;
        return run;
    }
    run.started = true;
    auto captured = spawned.child->ReadOutput();
    const auto status = spawned.child->Wait();
    run.output = std::move(captured.output);
    run.error = std::move(captured.error);
    // A missing wait status counts as a failure, the same as an unsuccessful one.
    run.succeeded = status && status->Succeeded();
    TESSEL_TRACE("drivers", arguments.front() << " ended " << (run.succeeded ? "well" : "with a failure"));
    return run;
}

std::string LastLine(std::string_view text) {
    const auto trimmed = TrimWhitespace(text);
    const auto newline = trimmed.rfind('\n');
    // For "alpha\nbeta" the last newline is at 5, so "beta" is returned; text without a newline
    // comes back whole.
    return std::string(newline == std::string_view::npos ? trimmed : trimmed.substr(newline + 1));
}

}  // namespace tessel::drivers
