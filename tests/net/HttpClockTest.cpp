/*
 * Tests the clocks HTTP code waits on. WaitFor returns true when the time has passed and false
 * when the stop token fires. ManualHttpClock moves only by Advance, or by each wait itself when
 * constructed with true, and it counts its current waiters.
 */
#include "net/HttpClock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tessel {
namespace {

using namespace std::chrono_literals;

TEST(HttpClock, ManualWaitEndsWhenTheTimeHasPassed) {
    ManualHttpClock clock;
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return clock.WaitFor(10s, stop.get_token()); });
    // The clock is not advanced until the waiter is registered; otherwise Advance could run before
    // the wait begins.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    clock.Advance(9s);
    // After 9 of the 10 seconds the wait is still blocked.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    clock.Advance(1s);
    ASSERT_EQ(waiter.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(HttpClock, StopEndsAWaitAtOnce) {
    ManualHttpClock manual;
    SteadyHttpClock steady;
    // The stop token ends an hour-long wait on both the manual and the steady clock.
    for (HttpClock* clock : {static_cast<HttpClock*>(&manual), static_cast<HttpClock*>(&steady)}) {
        std::stop_source stop;
        auto waiter =
            std::async(std::launch::async, [&] { return clock->WaitFor(std::chrono::hours(1), stop.get_token()); });
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
        ASSERT_EQ(waiter.wait_for(20s), std::future_status::ready);
        EXPECT_FALSE(waiter.get());
    }
}

TEST(HttpClock, AutomaticAdvanceMovesByEachWait) {
    ManualHttpClock clock(true);
    const auto start = clock.Now();
    std::stop_source stop;
    // With automatic advance, each wait returns at once and moves Now by its own length: 10s plus
    // 5s gives 15s.
    EXPECT_TRUE(clock.WaitFor(10s, stop.get_token()));
    EXPECT_TRUE(clock.WaitFor(5s, stop.get_token()));
    EXPECT_EQ(clock.Now() - start, 15s);
    EXPECT_EQ(clock.TotalWaited(), 15s);
    stop.request_stop();
    EXPECT_FALSE(clock.WaitFor(10s, stop.get_token()));
}

}  // namespace
}  // namespace tessel
