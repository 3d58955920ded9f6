#include "platform/TerminationRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tessel::platform {
namespace {

std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

// The signal handler writes a byte into this pipe; the watcher thread waits for it and calls the
// callback. A handler may only make async-signal-safe calls: write(2) is one, notifying a
// condition variable is not.
std::atomic<int> g_wakeRead{-1};
std::atomic<int> g_wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the descriptor is read from a signal handler");

std::mutex g_callbackMutex;
std::function<void()> g_callback;  // under g_callbackMutex
bool g_woken = false;              // under g_callbackMutex: the watcher has had its wake-up
std::once_flag g_watcherStarted;
std::atomic<bool> g_watching{false};

extern "C" void OnTerminationSignal(int) {
    const int saved = errno;
    g_terminationRequested.store(true);
    const int fd = g_wakeWrite.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up: the byte is not needed.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void WatchForWake(int fd) {
    char byte = 0;
    for (;;) {
        const ssize_t count = ::read(fd, &byte, 1);
        if (count > 0) break;
        if (count < 0 && errno == EINTR) continue;
        return;
    }
    // Called under the lock, so replacing the callback waits until a call under way has returned.
    std::lock_guard lock(g_callbackMutex);
    g_woken = true;
    if (g_callback) g_callback();
}

}  // namespace

void WatchTerminationRequests() {
    if (g_wakeRead.load() < 0) {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            // The handler must never block, however many signals arrive.
            (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK);
            g_wakeRead.store(fds[0]);
            g_wakeWrite.store(fds[1]);
        }
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool TerminationRequested() {
    return g_terminationRequested.load();
}

bool OnTerminationRequest(std::function<void()> wake) {
    {
        std::lock_guard lock(g_callbackMutex);
        g_callback = std::move(wake);
        // The watcher is done once it has been woken: a callback that comes later runs here.
        if (g_woken && g_callback) g_callback();
    }
    const int fd = g_wakeRead.load();
    if (fd < 0) return false;
    std::call_once(g_watcherStarted, [fd] {
        try {
            // It waits for the one wake-up of the process's life and is never joined.
            std::thread(WatchForWake, fd).detach();
            g_watching.store(true);
        } catch (const std::system_error&) {
            g_watching.store(false);
        }
    });
    return g_watching.load();
}

}  // namespace tessel::platform
