/*
 * Tests MemoryOptimisationTrigger, which decides on each pass whether to post a memory
 * optimisation and whether to trim the working set. It then runs TSensorThread with that trigger
 * on a ManualClock, posting to a message loop window. The clock is stepped only while the thread
 * waits on it, and Passes() is polled to see each pass finish. It also tests the synthesized alarm
 * wave.
 */
#include "monitor/TSensorThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/ByteOrder.h"
#include "core/Clock.h"
#include "monitor/AlarmSound.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

TEST(MemoryOptimisationTrigger, FiresAfterFiveMinutesOfHighLoadThenWaitsAgain) {
    const SteadyTime::time_point start{};
    MemoryOptimisationTrigger trigger(start);
    // From the cases: settings are {enabled, load percentage, idle processor wanted} and readings
    // are {memory load, CPU usage}.
    const MemoryOptimisationSettings on{true, 75, true};
    const MemoryReadings high{80, 10};

    // At exactly 300000 ms it fires, and the interval restarts from then, so 599999 ms does not
    // fire and 600001 ms does.
    EXPECT_FALSE(trigger.Next(start + 299999ms, high, on).optimise) << "not more than 299999 ms yet";
    EXPECT_TRUE(trigger.Next(start + 300000ms, high, on).optimise);
    EXPECT_FALSE(trigger.Next(start + 300000ms + 299999ms, high, on).optimise) << "the interval restarted";
    EXPECT_TRUE(trigger.Next(start + 600001ms, high, on).optimise);
}

TEST(MemoryOptimisationTrigger, HeldBackByItsSettingsAndTheLoads) {
    struct Case {
        const char* name;
        MemoryOptimisationSettings settings;
        MemoryReadings readings;
        bool optimise;
    };
    // Memory load must be above the percentage (76 over 75, not 75); with idle wanted, CPU usage
    // must be under 30 (29 passes, 30 does not).
    const Case cases[] = {
        {"off", {false, 75, false}, {99, 0}, false},
        {"load at the percentage", {true, 75, false}, {75, 0}, false},
        {"load above", {true, 75, false}, {76, 90}, true},
        {"busy processor, idle wanted", {true, 75, true}, {90, 30}, false},
        {"idle processor", {true, 75, true}, {90, 29}, true},
        {"own percentage", {true, 50, true}, {51, 0}, true},
    };
    for (const Case& c : cases) {
        MemoryOptimisationTrigger trigger(SteadyTime::time_point{});
        EXPECT_EQ(trigger.Next(SteadyTime::time_point{} + 10min, c.readings, c.settings).optimise, c.optimise)
            << c.name;
    }
}

TEST(MemoryOptimisationTrigger, TrimsOnTheSecondPassThenEveryTwelfth) {
    MemoryOptimisationTrigger trigger(SteadyTime::time_point{});
    std::vector<int> trimmed;
    for (int pass = 1; pass <= 30; ++pass) {
        // Trimming ignores time, readings and settings: it falls on pass 2 and then every 12th
        // pass, 14 and 26.
        if (trigger.Next(SteadyTime::time_point{}, {}, {}).trim) trimmed.push_back(pass);
    }
    EXPECT_EQ(trimmed, (std::vector<int>{2, 14, 26}));
}

// Waits (in real time, bounded) until the thread has run `count` passes in all.
bool WaitForPasses(const TSensorThread& thread, int count) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (thread.Passes() < count && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return thread.Passes() >= count;
}

// The thread itself, on a clock the test steps: a pass runs each time the clock has moved on by
// its pause, and only then.
TEST(TSensorThread, PostsTheOptimisationAndTrimsUntilTerminated) {
    platform::MessageLoop loop;
    std::vector<std::uint64_t> commands;
    // The window records only the thread's command messages, with wParam naming the command.
    const auto window = loop.CreateWindow([&](platform::WindowMessage& message) {
        if (message.message == TSensorThread::kCommandMessage) commands.push_back(message.wParam);
        return std::int64_t{0};
    });
    ManualClock clock;
    std::atomic<int> trims{0};
    TSensorThread::Context context;
    context.loop = &loop;
    context.mainWindow = window;
    // Atomic, since the thread calls it while the test reads it.
    context.trimWorkingSet = [&] { ++trims; };
    context.clock = &clock;
    TSensorThread thread(context);
    thread.SetSettings({true, 75, true});
    thread.SetReadings({90, 5});
    thread.Start();
    EXPECT_GE(trims.load(), 1) << "trimmed once at start";
    ASSERT_TRUE(WaitForPasses(thread, 1));
    // The thread is blocked in its pause on the clock, so Passes cannot move until the clock does.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    EXPECT_EQ(thread.Passes(), 1) << "the next pass waits for its pause";

    // A pass every 4.9 s (49 rounds of 100 ms); nothing before five minutes of high load.
    const auto pause = 4900ms;
    int passes = 1;
    // The clock moves only while the thread waits on it: moved before, the pause would count
    // from the moved time and never end.
    for (; clock.Now() - Clock::TimePoint{} + pause < 300s; ++passes) {
        ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
        clock.Advance(pause);
        ASSERT_TRUE(WaitForPasses(thread, passes + 1));
    }
    // Pump delivers the posted messages to the window callback, which fills commands.
    loop.Pump();
    EXPECT_TRUE(commands.empty()) << "after " << passes << " passes";
    EXPECT_GE(trims.load(), 2) << "trimmed again on the second pass";
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    clock.Advance(pause);
    ASSERT_TRUE(WaitForPasses(thread, passes + 1));
    loop.Pump();
    ASSERT_EQ(commands, std::vector<std::uint64_t>{TSensorThread::kMemoryOptimisationCommand});

    // Suspended, it runs at most the pass under way; resumed, it goes on.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    // Suspended while waiting; two advances may complete at most the pass under way.
    thread.Suspend();
    const int suspended = thread.Passes();
    clock.Advance(pause);
    clock.Advance(pause);
    EXPECT_LE(thread.Passes(), suspended + 1);
    // After Resume, one more advance must produce a pass.
    thread.Resume();
    clock.Advance(pause);
    EXPECT_TRUE(WaitForPasses(thread, suspended + 1));
    // The window is destroyed only after WaitFor, once the thread can no longer post to it.
    thread.Terminate();
    thread.WaitFor();
    loop.DestroyWindow(window);
}

TEST(TSensorThread, EndsPromptlyInTheMiddleOfItsPause) {
    platform::MessageLoop loop;
    ManualClock clock;
    TSensorThread::Context context;
    context.loop = &loop;
    context.trimWorkingSet = [] {};
    context.clock = &clock;
    TSensorThread thread(context);
    thread.Start();
    ASSERT_TRUE(clock.WaitForWaiters(1, 20s));
    thread.Terminate();
    thread.WaitFor();  // returns: the pause ends with the termination, though the clock stood still
    EXPECT_EQ(thread.Passes(), 1);
    // Termination also took the thread off the clock's waiters.
    EXPECT_EQ(clock.Waiters(), 0U);
}

TEST(AlarmSound, IsAPlayableWaveWithSound) {
    const auto wave = SynthesizeAlarmWave();
    // The first 44 bytes are the RIFF and WAVE header; sample data follows.
    ASSERT_GT(wave.size(), 44U);
    auto text = [&](std::size_t offset) { return std::string(wave.begin() + offset, wave.begin() + offset + 4); };
    auto u32 = [&](std::size_t offset) { return *ReadLe32(wave, offset); };
    auto u16 = [&](std::size_t offset) { return *ReadLe16(wave, offset); };
    EXPECT_EQ(text(0), "RIFF");
    EXPECT_EQ(u32(4), wave.size() - 8);
    EXPECT_EQ(text(8), "WAVE");
    EXPECT_EQ(text(12), "fmt ");
    EXPECT_EQ(u32(16), 16U);
    EXPECT_EQ(u16(20), 1U);  // PCM
    EXPECT_EQ(u16(22), 1U);  // mono
    EXPECT_EQ(u32(24), kAlarmSampleRate);
    // Byte rate is the sample rate times 2 bytes per 16-bit mono sample.
    EXPECT_EQ(u32(28), kAlarmSampleRate * 2);
    EXPECT_EQ(u16(34), 16U);
    EXPECT_EQ(text(36), "data");
    EXPECT_EQ(u32(40), wave.size() - 44);
    // Data bytes / 2 bytes per sample / rate gives the length in seconds.
    const double seconds = static_cast<double>(wave.size() - 44) / 2 / kAlarmSampleRate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 2.0);
    // Loud but not clipped, and starting without a click.
    int peak = 0;
    for (std::size_t offset = 44; offset + 1 < wave.size(); offset += 2) {
        // Each sample is read unsigned and cast to int16_t to restore its sign before abs.
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(u16(offset)))));
    }
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);
    // Offset 46 is the second sample; near zero there means no click at the start.
    EXPECT_LT(std::abs(static_cast<int>(static_cast<std::int16_t>(u16(46)))), 200);
}

}  // namespace
}  // namespace tessel
