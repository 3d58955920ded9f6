#pragma once
/// Start-up of every process of ours (program, service, companions, test programs).
#include <string_view>

namespace tessel::platform {

/// Ignores SIGPIPE (a peer that went away is an error result, never a signal) and names the
/// process in diagnostic lines. Call once at the top of main.
void InitProcess(std::string_view processName);

}  // namespace tessel::platform
