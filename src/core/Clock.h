#pragma once
// The one clock every wait and time-out of the program runs on: the link controller's rounds and
// its 30-second registration limit, the sensor thread's passes, the HTTP layer's pauses and
// time-outs, the benchmark run's pauses. The program uses the steady clock; tests hand in a manual
// clock they step, so a 10-second pause or a 30-second time-out costs them no real time.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

namespace tessel {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint Now() = 0;
    /// Waits `duration`; returns at once when `stop` is requested meanwhile. True when the whole
    /// duration passed, false when stopped.
    virtual bool WaitFor(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

/// The real steady clock. It holds no state, so one instance serves every object.
class SteadyClock final : public Clock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    bool WaitFor(std::chrono::milliseconds duration, std::stop_token stop) override;
};

/// The steady clock shared by objects that are not handed one.
Clock& DefaultClock();

/// A clock that runs `scale` times as fast as another: its time counts on from the base clock's
/// time at its making, and its waits last 1/scale as long on the base clock. The hardware
/// service's "--time-scale" runs on it, so tests see the 5-second and 1-second cadences sooner.
class ScaledClock final : public Clock {
public:
    /// `scale` must be positive; anything else counts as 1.
    ScaledClock(Clock& base, double scale);

    TimePoint Now() override;
    bool WaitFor(std::chrono::milliseconds duration, std::stop_token stop) override;
    /// How long `duration` of this clock lasts on the base clock (at least 0).
    std::chrono::milliseconds ToBase(std::chrono::milliseconds duration) const;

private:
    Clock& m_base;
    double m_scale;
    TimePoint m_start;
};

/// A clock that moves only when told to. Waiters sleep until Advance has moved the time past
/// their end, or until they are stopped. With automatic advance every wait moves the time by its
/// own duration and returns at once, for tests that only need the pauses to pass.
class ManualClock final : public Clock {
public:
    explicit ManualClock(bool automaticAdvance = false) : m_automaticAdvance(automaticAdvance) {}

    TimePoint Now() override;
    bool WaitFor(std::chrono::milliseconds duration, std::stop_token stop) override;

    /// Moves the time forward and wakes the waiters whose end has come.
    void Advance(std::chrono::milliseconds duration);
    /// Threads inside WaitFor right now.
    std::size_t Waiters();
    /// Waits (in real time, up to `limit`) until at least `count` threads are inside WaitFor.
    bool WaitForWaiters(std::size_t count, std::chrono::milliseconds limit);
    /// Every WaitFor so far, summed: the pauses the code under test asked for.
    std::chrono::milliseconds TotalWaited();

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    TimePoint m_now{};
    std::size_t m_waiters = 0;
    std::chrono::milliseconds m_totalWaited{0};
    const bool m_automaticAdvance;
};

}  // namespace tessel
