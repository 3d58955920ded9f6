#include "platform/TerminationRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace tessel::platform {
namespace {

using namespace std::chrono_literals;

// One test: the watch is for the whole process, and a request cannot be taken back.
TEST(TerminationRequest, ASignalSetsTheFlagAndWakesTheCallback) {
    WatchTerminationRequests();
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    ASSERT_TRUE(OnTerminationRequest([&] {
        std::lock_guard lock(mutex);
        ++calls;
        called.notify_all();
    }));
    EXPECT_FALSE(TerminationRequested());

    // The signal no longer ends the process: the flag is set and the callback runs.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(TerminationRequested());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(called.wait_for(lock, 10s, [&] { return calls > 0; }));
    }

    // A callback set after the request runs at once, an empty one calls nothing, and the other
    // two signals are taken the same way: the process goes on.
    int late = 0;
    EXPECT_TRUE(OnTerminationRequest([&] { ++late; }));
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(OnTerminationRequest({}));
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_EQ(late, 1);
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tessel::platform
