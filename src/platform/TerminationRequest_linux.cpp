#include "platform/TerminationRequest.h"

#include <atomic>
#include <csignal>

namespace tessel::platform {
namespace {

std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void OnTerminationSignal(int) {
    g_terminationRequested.store(true);
}

}  // namespace

void WatchTerminationRequests() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool TerminationRequested() {
    return g_terminationRequested.load();
}

}  // namespace tessel::platform
