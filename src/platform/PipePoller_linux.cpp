/*
 * Builds one poll set from the wake eventfd and every watch, waits on it once, and copies each
 * reported event back into the watch it came from. Wake adds one to the eventfd's counter, and a
 * Wait that sees it ready reads the counter back to zero. That is how a Wake from another thread
 * ends the current or next Wait.
 */
#include "platform/PipePoller.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "base/Log.h"

namespace tessel::platform {

PipePoller::PipePoller() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

bool PipePoller::Wait(std::span<PipeWatch> watches, std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> waitFor;
    waitFor.reserve(watches.size() + 1);
    // The eventfd always takes slot 0, so watch i sits at index i + 1 of the set, which the
    // copy-back loop relies on.
    waitFor.push_back({m_wake.Get(), POLLIN, 0});
    for (PipeWatch& watch : watches) {
        watch.readable = false;
        watch.writable = false;
        short events = 0;
        if (watch.read) events |= POLLIN;
        if (watch.write) events |= POLLOUT;
        // A watch asking for nothing still hears the end of its connection; a negative handle is
        // skipped by poll itself.
        waitFor.push_back({watch.handle, events, 0});
    }
    // Negative timeouts become 0 and longer ones are capped at one day so the count fits in an
    // int. No timeout becomes -1, which makes poll wait forever.
    const int milliseconds =
        timeout ? static_cast<int>(std::clamp<std::int64_t>(timeout->count(), 0, std::int64_t{24} * 3600 * 1000)) : -1;
    const int ready = ::poll(waitFor.data(), waitFor.size(), milliseconds);
    if (ready < 0) {
        // An interrupted or failed wait returns false with every result already cleared, so it
        // looks like a timeout.
        if (errno != EINTR) TESSEL_TRACE("pipe", "poll failed: errno " << errno);
        return false;
    }
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const short found = waitFor[i + 1].revents;
        // Hangup, error and an invalid handle all count as readable, so the owner reads and meets
        // the end. They count as writable only for a watch that asked to write.
        const bool ended = (found & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        watches[i].readable = (found & POLLIN) != 0 || ended;
        watches[i].writable = (found & POLLOUT) != 0 || (watches[i].write && ended);
    }
    // Reading the eventfd resets its counter, so several Wakes before one Wait end only that one
    // Wait.
    if (waitFor[0].revents == 0) return false;
    std::uint64_t count = 0;
    (void)!::read(m_wake.Get(), &count, sizeof(count));
    return true;
}

void PipePoller::Wake() {
    const std::uint64_t one = 1;
    (void)!::write(m_wake.Get(), &one, sizeof(one));
}

}  // namespace tessel::platform
