#pragma once
/// The name of a thread as process lists and debuggers show it (SetThreadDescription).
///
/// Linux keeps at most 15 bytes of a thread's name (`/proc/PID/task/TID/comm`); a longer name is
/// cut to fit. Naming is only a help for people and tools: a failure is ignored.
#include <string_view>

namespace tessel::platform {

/// Names the calling thread.
void NameCurrentThread(std::string_view name);

}  // namespace tessel::platform
