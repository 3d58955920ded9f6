#include "monitor/TSensorThread.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/ByteOrder.h"
#include "monitor/AlarmSound.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(MemoryOptimisationTrigger, FiresAfterFiveMinutesOfHighLoadThenWaitsAgain) {
    const Clock::time_point start{};
    MemoryOptimisationTrigger trigger(start);
    const MemoryOptimisationSettings on{true, 75, true};
    const MemoryReadings high{80, 10};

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
    const Case cases[] = {
        {"off", {false, 75, false}, {99, 0}, false},
        {"load at the percentage", {true, 75, false}, {75, 0}, false},
        {"load above", {true, 75, false}, {76, 90}, true},
        {"busy processor, idle wanted", {true, 75, true}, {90, 30}, false},
        {"idle processor", {true, 75, true}, {90, 29}, true},
        {"own percentage", {true, 50, true}, {51, 0}, true},
    };
    for (const Case& c : cases) {
        MemoryOptimisationTrigger trigger(Clock::time_point{});
        EXPECT_EQ(trigger.Next(Clock::time_point{} + 10min, c.readings, c.settings).optimise, c.optimise) << c.name;
    }
}

TEST(MemoryOptimisationTrigger, TrimsOnTheSecondPassThenEveryTwelfth) {
    MemoryOptimisationTrigger trigger(Clock::time_point{});
    std::vector<int> trimmed;
    for (int pass = 1; pass <= 30; ++pass) {
        if (trigger.Next(Clock::time_point{}, {}, {}).trim) trimmed.push_back(pass);
    }
    EXPECT_EQ(trimmed, (std::vector<int>{2, 14, 26}));
}

// The thread itself: fast rounds, a clock the test moves, the main window a window of the test.
TEST(TSensorThread, PostsTheOptimisationAndTrimsUntilTerminated) {
    platform::MessageLoop loop;
    std::vector<std::uint64_t> commands;
    const auto window = loop.CreateWindow([&](platform::WindowMessage& message) {
        if (message.message == TSensorThread::kCommandMessage) commands.push_back(message.wParam);
        return std::int64_t{0};
    });
    std::atomic<Clock::rep> now{0};
    std::atomic<int> trims{0};
    TSensorThread::Context context;
    context.loop = &loop;
    context.mainWindow = window;
    context.trimWorkingSet = [&] { ++trims; };
    context.now = [&] { return Clock::time_point(Clock::duration(now.load())); };
    context.timing = {1ms, 1};
    TSensorThread thread(context);
    thread.SetSettings({true, 75, true});
    thread.SetReadings({90, 5});
    thread.Start();
    EXPECT_GE(trims.load(), 1) << "trimmed once at start";

    // Nothing before five minutes have passed on its clock.
    const auto deadline = Clock::now() + 20s;
    while (thread.Passes() < 3 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    loop.Pump();
    EXPECT_TRUE(commands.empty());

    now = std::chrono::duration_cast<Clock::duration>(6min).count();
    while (commands.empty() && Clock::now() < deadline) loop.PumpFor(5ms);
    ASSERT_EQ(commands, std::vector<std::uint64_t>{TSensorThread::kMemoryOptimisationCommand});
    EXPECT_GE(trims.load(), 2) << "and again on the second pass";

    // Suspended, it runs at most the pass under way; resumed, it goes on.
    thread.Suspend();
    const int before = thread.Passes();
    std::this_thread::sleep_for(50ms);
    const int suspended = thread.Passes();
    EXPECT_LE(suspended, before + 1);
    thread.Resume();
    while (thread.Passes() == suspended && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_GT(thread.Passes(), suspended);
    thread.Terminate();
    thread.WaitFor();
    loop.DestroyWindow(window);
}

TEST(TSensorThread, EndsPromptlyInTheMiddleOfItsSleep) {
    platform::MessageLoop loop;
    TSensorThread::Context context;
    context.loop = &loop;
    context.trimWorkingSet = [] {};
    context.timing = {std::chrono::hours(1), 49};  // it would sleep for two days
    TSensorThread thread(context);
    thread.Start();
    const auto deadline = Clock::now() + 20s;
    while (thread.Passes() < 1 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    thread.Terminate();
    thread.WaitFor();  // returns: the sleep ends with the termination
    EXPECT_EQ(thread.Passes(), 1);
}

TEST(AlarmSound, IsAPlayableWaveWithSound) {
    const auto wave = SynthesizeAlarmWave();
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
    EXPECT_EQ(u32(28), kAlarmSampleRate * 2);
    EXPECT_EQ(u16(34), 16U);
    EXPECT_EQ(text(36), "data");
    EXPECT_EQ(u32(40), wave.size() - 44);
    const double seconds = static_cast<double>(wave.size() - 44) / 2 / kAlarmSampleRate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 2.0);
    // Loud but not clipped, and starting without a click.
    int peak = 0;
    for (std::size_t offset = 44; offset + 1 < wave.size(); offset += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(u16(offset)))));
    }
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);
    EXPECT_LT(std::abs(static_cast<int>(static_cast<std::int16_t>(u16(46)))), 200);
}

}  // namespace
}  // namespace tessel
