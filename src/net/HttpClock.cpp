/*
 * Provides the real clock's wait and a manual clock for tests. ManualHttpClock keeps its own time
 * and counts the threads waiting on it. Advance moves the time forward and wakes the waiters; in
 * automatic mode, each wait moves the time by itself instead.
 */
#include "net/HttpClock.h"

namespace tessel {

bool SteadyHttpClock::WaitFor(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // Nothing notifies `never`: only the stop request or the end of the duration ends the wait.
    never.wait_for(lock, stop, duration, [] { return false; });
    // Returns true when the whole duration passed, and false whenever a stop was requested, even
    // one that came just as the duration ended.
    return !stop.stop_requested();
}

HttpClock& DefaultHttpClock() {
    static SteadyHttpClock clock;
    return clock;
}

HttpClock::TimePoint ManualHttpClock::Now() {
    std::lock_guard lock(m_mutex);
    return m_now;
}

bool ManualHttpClock::WaitFor(std::chrono::milliseconds duration, std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    // Every requested wait adds to TotalWaited, including waits that a stop cuts short.
    m_totalWaited += duration;
    if (m_automaticAdvance) {
        // In automatic mode the wait returns at once, after moving the clock by the whole
        // duration.
        if (stop.stop_requested()) return false;
        m_now += duration;
        m_changed.notify_all();
        return true;
    }
    const TimePoint end = m_now + duration;
    // Counting this waiter and notifying lets WaitForWaiters see that this thread is blocked
    // before a test calls Advance.
    ++m_waiters;
    m_changed.notify_all();
    // Waiting 100 ms from time 0 needs Advance calls adding up to 100 ms. A stop that comes first
    // makes the wait return false.
    const bool passed = m_changed.wait(lock, stop, [&] { return m_now >= end; });
    --m_waiters;
    m_changed.notify_all();
    return passed;
}

void ManualHttpClock::Advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(m_mutex);
    m_now += duration;
    m_changed.notify_all();
}

std::size_t ManualHttpClock::Waiters() {
    std::lock_guard lock(m_mutex);
    return m_waiters;
}

bool ManualHttpClock::WaitForWaiters(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // Returns false if the limit passes before count threads are waiting.
    return m_changed.wait_for(lock, limit, [&] { return m_waiters >= count; });
}

std::chrono::milliseconds ManualHttpClock::TotalWaited() {
    std::lock_guard lock(m_mutex);
    return m_totalWaited;
}

}  // namespace tessel
