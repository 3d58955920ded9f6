/*
 * Tests the clocks behind the Clock interface: a ManualClock whose time moves only when advanced
 * (or, when built with true, by each wait it serves), the SteadyClock, and a ScaledClock that
 * multiplies its base clock's time. A waiter runs on another thread through std::async while the
 * test thread advances time or requests a stop. WaitFor returns true when the time has passed and
 * false when the stop token ended it. WaitForWaiters holds the test until the waiter is
 * registered, so an advance cannot land before the wait begins.
 */
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tessel {
namespace {

using namespace std::chrono_literals;

TEST(Clock, ManualWaitEndsWhenTheTimeHasPassed) {
    ManualClock clock;
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return clock.WaitFor(10s, stop.get_token()); });
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    clock.Advance(9s);
    // At 9 of 10 seconds the wait must still block; 50 ms of real time shows it did not return
    // early.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    clock.Advance(1s);
    ASSERT_EQ(waiter.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(Clock, StopEndsAWaitAtOnce) {
    ManualClock manual;
    SteadyClock steady;
    for (Clock* clock : {static_cast<Clock*>(&manual), static_cast<Clock*>(&steady)}) {
        std::stop_source stop;
        auto waiter =
            std::async(std::launch::async, [&] { return clock->WaitFor(std::chrono::hours(1), stop.get_token()); });
        // SteadyClock offers no waiter count, so a short real sleep gives the waiter time to start
        // before the stop.
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
        ASSERT_EQ(waiter.wait_for(20s), std::future_status::ready);
        EXPECT_FALSE(waiter.get());
    }
}

TEST(Clock, AutomaticAdvanceMovesByEachWait) {
    ManualClock clock(true);
    const auto start = clock.Now();
    std::stop_source stop;
    EXPECT_TRUE(clock.WaitFor(10s, stop.get_token()));
    EXPECT_TRUE(clock.WaitFor(5s, stop.get_token()));
    EXPECT_EQ(clock.Now() - start, 15s);
    EXPECT_EQ(clock.TotalWaited(), 15s);
    stop.request_stop();
    EXPECT_FALSE(clock.WaitFor(10s, stop.get_token()));
}

TEST(Clock, AScaledClockRunsFasterThanItsBase) {
    ManualClock base(true);
    base.Advance(1h);  // the scaled clock counts on from its base's time
    ScaledClock scaled(base, 40);
    const auto start = scaled.Now();
    EXPECT_EQ(start, base.Now());
    base.Advance(100ms);
    // 100 ms of base time at scale 40 is 4 s of scaled time.
    EXPECT_EQ(scaled.Now() - start, 4s);
    // A five-second cadence lasts an eighth of a second on the base clock, and a wait on the
    // scaled clock is that wait on the base.
    EXPECT_EQ(scaled.ToBase(5s), 125ms);
    // A negative span maps to zero base time rather than a negative wait.
    EXPECT_EQ(scaled.ToBase(-1s), 0ms);
    const auto waited = base.TotalWaited();
    EXPECT_TRUE(scaled.WaitFor(5s, {}));
    EXPECT_EQ(base.TotalWaited() - waited, 125ms);
    EXPECT_EQ(ScaledClock(base, 0).ToBase(5s), 5s) << "a scale that is not positive counts as 1";
}

}  // namespace
}  // namespace tessel
