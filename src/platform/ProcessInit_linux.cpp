/*
 * Ignores SIGPIPE process-wide and tags log lines with the process name and pid, e.g.
 * "service:4711".
 */
#include "platform/ProcessInit.h"

#include <csignal>
#include <string>

#include <unistd.h>

#include "base/Log.h"

namespace tessel::platform {

void InitProcess(std::string_view processName) {
    std::signal(SIGPIPE, SIG_IGN);
    log::SetProcessTag(std::string(processName) + ":" + std::to_string(::getpid()));
}

}  // namespace tessel::platform
