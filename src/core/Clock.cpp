/*
 * Implements the clocks: the steady clock's stoppable wait, a scaled clock that stretches elapsed
 * time and shortens waits on its base, and a manual clock whose time moves only on Advance or,
 * with automatic advance, on each wait. The manual clock's waiters share one mutex and condition
 * variable, and each change to the time or to the waiter count notifies it.
 */
#include "core/Clock.h"

namespace tessel {

bool SteadyClock::WaitFor(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // Nothing notifies `never`: only the stop request or the end of the duration ends the wait.
    never.wait_for(lock, stop, duration, [] { return false; });
    // A stop request arriving right at the deadline still yields false.
    return !stop.stop_requested();
}

Clock& DefaultClock() {
    static SteadyClock clock;
    return clock;
}

ScaledClock::ScaledClock(Clock& base, double scale)
    : m_base(base), m_scale(scale > 0 ? scale : 1.0), m_start(base.Now()) {}

Clock::TimePoint ScaledClock::Now() {
    // With scale 4, 250 ms on the base since the making reads as one second past m_start.
    const auto elapsed = std::chrono::duration<double, std::nano>(m_base.Now() - m_start) * m_scale;
    return m_start + std::chrono::duration_cast<TimePoint::duration>(elapsed);
}

bool ScaledClock::WaitFor(std::chrono::milliseconds duration, std::stop_token stop) {
    return m_base.WaitFor(ToBase(duration), std::move(stop));
}

std::chrono::milliseconds ScaledClock::ToBase(std::chrono::milliseconds duration) const {
    if (duration.count() <= 0) return std::chrono::milliseconds{0};
    // With scale 5, 1000 ms becomes 200 ms on the base; the cast truncates, so 7 ms at scale 2
    // becomes 3 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration / m_scale);
}

Clock::TimePoint ManualClock::Now() {
    std::lock_guard lock(m_mutex);
    return m_now;
}

bool ManualClock::WaitFor(std::chrono::milliseconds duration, std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    // Counted before anything else, so stopped and automatic waits add to the total too.
    m_totalWaited += duration;
    if (m_automaticAdvance) {
        if (stop.stop_requested()) return false;
        m_now += duration;
        m_changed.notify_all();
        return true;
    }
    const TimePoint end = m_now + duration;
    // The count rises and is announced before sleeping, which is what lets WaitForWaiters see this
    // thread.
    ++m_waiters;
    m_changed.notify_all();
    // False when stopped before Advance has moved the time to `end`.
    const bool passed = m_changed.wait(lock, stop, [&] { return m_now >= end; });
    --m_waiters;
    m_changed.notify_all();
    return passed;
}

void ManualClock::Advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(m_mutex);
    m_now += duration;
    m_changed.notify_all();
}

std::size_t ManualClock::Waiters() {
    std::lock_guard lock(m_mutex);
    return m_waiters;
}

bool ManualClock::WaitForWaiters(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_waiters >= count; });
}

std::chrono::milliseconds ManualClock::TotalWaited() {
    std::lock_guard lock(m_mutex);
    return m_totalWaited;
}

}  // namespace tessel
