/*
 * Exercises TPowerSaveThread one pass at a time. Each RunPass reads the shared PowerSaveStatus,
 * adds saved energy when an interval ends, saves totals every minute, posts power-source and
 * energy messages to a page window, and switches the engine into and out of cooling from
 * temperature readings. The thread and an initialised wrapper over a fake engine share one status
 * object. A manual clock and an adjustable interval step let the tests place each pass exactly,
 * and messages posted to the page are collected by pumping the loop. The last tests run the thread
 * for real and build cooling readings from hardware stores.
 */
#include "powersave/TPowerSaveThread.h"

#include <gtest/gtest.h>

#include <chrono>

#include "FakePowerSaveLibrary.h"
#include "service/HardwareStores.h"
#include "support/RecordBytes.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

using test::FakeEngine;
using test::FakePowerSaveLibrary;

// The thread driven pass by pass on a clock of the test's own.
class ThreadTest : public ::testing::Test {
protected:
    // The wrapper is initialised here so the engine calls the thread makes are let through, and a
    // window is created whose handler records each message id it receives.
    ThreadTest() {
        TPowerSaveWrapper::Context wrapperContext;
        wrapperContext.library = std::make_unique<FakePowerSaveLibrary>(engine);
        wrapperContext.status = &status;
        wrapper = std::make_unique<TPowerSaveWrapper>(std::move(wrapperContext));
        wrapper->Initialize();
        page = loop.CreateWindow([this](platform::WindowMessage& message) {
            received.push_back(message.message);
            return 0;
        });
    }

    // Each thread gets the fixture's status, wrapper, loop and clock; battery state and interval
    // step are read through lambdas, so tests can change them between passes.
    std::unique_ptr<TPowerSaveThread> Make(int osMajor = 6) {
        TPowerSaveThread::Context context;
        context.status = &status;
        context.wrapper = wrapper.get();
        context.loop = &loop;
        context.isOnBattery = [this] { return onBattery; };
        // Each save is recorded as the total at that moment.
        context.saveSettings = [this](const PowerSaveValues& values) { saves.push_back(values.totalSaved); };
        context.osMajorVersion = osMajor;
        context.clock = &clock;
        context.timing.intervalStep = [this] { return step; };
        auto thread = std::make_unique<TPowerSaveThread>(std::move(context));
        thread->SetPageWindow(page);
        return thread;
    }
    // Marks power saving on with a scheme and a saving rate, which the thread multiplies by the
    // seconds an interval lasted.
    void On(int scheme, double rate) {
        status.Update([&](PowerSaveValues& values) {
            values.on = true;
            values.scheme = scheme;
            values.savingRate = rate;
        });
    }
    void AdvanceTo(Clock::TimePoint time) {
        // ManualClock only advances by a duration, so the absolute target is converted to
        // milliseconds from now.
        clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(time - clock.Now()));
    }
    std::vector<std::uint32_t> Received() {
        // Cleared first, so only messages posted since the last call are returned.
        received.clear();
        loop.Pump();
        return received;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    PowerSaveStatus status;
    std::unique_ptr<TPowerSaveWrapper> wrapper;
    platform::MessageLoop loop;
    platform::WindowHandle page = 0;
    std::vector<std::uint32_t> received;
    std::vector<double> saves;
    ManualClock clock;
    int step = 1;  // intervals of 4 seconds
    bool onBattery = false;
};

TEST_F(ThreadTest, EnergyAddsRateTimesElapsedOnlyWhileTheEngineRuns) {
    auto thread = Make();
    On(2, 0.0001);
    // 3999 ms is 1 ms short of the 4 s interval, so the pass adds nothing.
    clock.Advance(3999ms);
    thread->RunPass();
    EXPECT_DOUBLE_EQ(status.Get().totalSaved, 0) << "the interval is not over";
    EXPECT_TRUE(Received().empty());
    clock.Advance(1ms);
    thread->RunPass();
    // At 4000 ms the interval ends: 0.0001 × 4 s = 0.0004 is added and the page is told once.
    EXPECT_NEAR(status.Get().totalSaved, 0.0004, 1e-12);
    EXPECT_EQ(Received(), std::vector<std::uint32_t>{kEnergySavedMessage});

    // Held by a benchmark: `on` stays, nothing is saved and the page hears nothing.
    status.Update([](PowerSaveValues& values) { values.heldForBenchmark = true; });
    clock.Advance(4000ms);
    thread->RunPass();
    EXPECT_NEAR(status.Get().totalSaved, 0.0004, 1e-12);
    EXPECT_TRUE(Received().empty());

    // Off: the same.
    status.Update([](PowerSaveValues& values) {
        values.heldForBenchmark = false;
        values.on = false;
    });
    clock.Advance(4000ms);
    thread->RunPass();
    EXPECT_NEAR(status.Get().totalSaved, 0.0004, 1e-12);

    // The next interval counts from the last one's end, with its own length (5 s here).
    On(2, 0.001);
    // Step 2 applies from the next interval: the 4 s interval now ending adds 0.001 × 4 = 0.004
    // (total 0.0044), and the following one lasts 5 s.
    step = 2;
    clock.Advance(4000ms);
    thread->RunPass();  // ends a 4 s interval, picks 5 s
    clock.Advance(4999ms);
    thread->RunPass();
    EXPECT_NEAR(status.Get().totalSaved, 0.0044, 1e-12);
    clock.Advance(1ms);
    thread->RunPass();
    // The 5 s interval ends 5000 ms after the last one, so 4999 ms was not enough: 0.001 × 5 =
    // 0.005, giving a total of 0.0094.
    EXPECT_NEAR(status.Get().totalSaved, 0.0094, 1e-12);
}

TEST_F(ThreadTest, TotalsAreSavedOnceAMinuteWhateverTheState) {
    auto thread = Make();
    On(1, 0.0001);
    // The first save comes once 60 s have passed: 15 intervals of 0.0004 give 0.006.
    for (int pass = 0; pass < 15; ++pass) {  // 15 intervals of 4 s: 60 s
        clock.Advance(4000ms);
        thread->RunPass();
    }
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NEAR(saves[0], 0.006, 1e-12) << "written with the interval that ended the minute";
    status.Update([](PowerSaveValues& values) { values.on = false; });
    // With power saving off, 14 more intervals (56 s) bring no save; the 15th reaches the next
    // minute.
    for (int pass = 0; pass < 14; ++pass) {
        clock.Advance(4000ms);
        thread->RunPass();
    }
    EXPECT_EQ(saves.size(), 1u);
    clock.Advance(4000ms);
    thread->RunPass();
    EXPECT_EQ(saves.size(), 2u) << "power saving off is saved too, so the next start does not resume it";
}

TEST_F(ThreadTest, PowerSourceChangesArePostedOnce) {
    auto thread = Make();
    // The first pass finds the same power source that the status already holds, so nothing is
    // posted.
    thread->RunPass();
    EXPECT_TRUE(Received().empty());
    onBattery = true;
    thread->RunPass();
    // Two passes on battery post a single kPowerSourceChangedMessage: only a change is posted.
    thread->RunPass();
    EXPECT_TRUE(status.Get().onBattery);
    EXPECT_EQ(Received(), std::vector<std::uint32_t>{kPowerSourceChangedMessage});
    // With no page window, the status still follows the power source but nothing is posted.
    thread->SetPageWindow(0);
    onBattery = false;
    thread->RunPass();
    EXPECT_FALSE(status.Get().onBattery);
    EXPECT_TRUE(Received().empty()) << "no page, no message";
}

// Readings over both thresholds (80 and 85) with 6 counts over each; the cases vary the
// temperatures, the ATI flag or one field.
CoolingReadings Hot(std::int32_t cpu, std::int32_t graphics, bool ati) {
    CoolingReadings readings;
    readings.cpuTemperature = cpu;
    readings.graphicsTemperature = graphics;
    readings.cpuThreshold = 80;
    readings.graphicsThreshold = 85;
    readings.cpuOverThreshold = 6;
    readings.graphicsOverThreshold = 6;
    readings.atiGraphics = ati;
    return readings;
}

TEST_F(ThreadTest, CoolingBeginsForAHotChipOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* what;
        CoolingReadings readings;
        int osMajor;
        bool cooling;
    };
    CoolingReadings fewCounts = Hot(90, 0, false);
    fewCounts.cpuOverThreshold = 5;
    CoolingReadings noThreshold = Hot(90, 0, false);
    noThreshold.cpuThreshold = 0;
    // Per the cases, processor cooling needs a temperature strictly above a set threshold, 6
    // counts over it (5 fail) and OS major 6. Graphics cooling needs ATI graphics at or above its
    // threshold.
    const Case cases[] = {
        {"processor above its threshold", Hot(81, 0, false), 6, true},
        {"processor at its threshold", Hot(80, 0, false), 6, false},
        {"five counts over the threshold are not enough", fewCounts, 6, false},
        {"no threshold set", noThreshold, 6, false},
        {"Windows XP", Hot(95, 0, false), 5, false},
        {"ATI graphics at its threshold", Hot(0, 85, true), 6, true},
        {"other graphics", Hot(0, 95, false), 6, false},
        {"graphics below its threshold", Hot(0, 84, true), 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // heatMode is reset in the shared status because each case makes a new thread on it.
        status.Update([](PowerSaveValues& values) { values.heatMode = false; });
        engine->Clear();
        auto thread = Make(c.osMajor);
        // Scheme 1 is running, so a start of cooling is sent as Set 8 1 1.
        On(1, 0);
        thread->SetCoolingReadings(c.readings);
        thread->RunPass();
        EXPECT_EQ(status.Get().heatMode, c.cooling);
        EXPECT_EQ(engine->Count("Set 8 1 1"), c.cooling ? 1 : 0);
    }
}

TEST_F(ThreadTest, CoolingEndsAfterTwoMinutesAndMoreThanTwoDegrees) {
    auto thread = Make();
    On(2, 0);
    // 90 degrees against a threshold of 80 starts cooling on the first pass.
    thread->SetCoolingReadings(Hot(90, 0, false));
    thread->RunPass();
    ASSERT_TRUE(status.Get().heatMode);
    const auto began = clock.Now();

    // Cooler by 3 degrees, but not yet two minutes.
    thread->SetCoolingReadings(Hot(87, 0, false));
    // 3 degrees cooler, but 1 ms short of two minutes: cooling stays.
    AdvanceTo(began + 119999ms);
    thread->RunPass();
    EXPECT_TRUE(status.Get().heatMode);
    // Two minutes, but only 2 degrees cooler.
    AdvanceTo(began + 120000ms);
    thread->SetCoolingReadings(Hot(88, 0, false));
    // Two minutes reached, but 88 is only 2 degrees under the 90 at the start: cooling stays.
    thread->RunPass();
    EXPECT_TRUE(status.Get().heatMode);
    // The engine refuses: tried again on the next pass.
    thread->SetCoolingReadings(Hot(87, 0, false));
    engine->coolingAnswer = false;
    // The engine refuses the end of cooling, so heatMode stays and the next pass tries again; both
    // attempts go out as Set 8 2 0.
    thread->RunPass();
    EXPECT_TRUE(status.Get().heatMode);
    engine->coolingAnswer = true;
    thread->RunPass();
    EXPECT_FALSE(status.Get().heatMode);
    EXPECT_EQ(engine->Count("Set 8 2 0"), 2);

    // Stopped while cooling: nothing more is switched.
    thread->SetCoolingReadings(Hot(90, 0, false));
    thread->RunPass();
    ASSERT_TRUE(status.Get().heatMode);
    // Once status is off, no end of cooling is sent, even after 200 s and 30 degrees cooler.
    status.Update([](PowerSaveValues& values) { values.on = false; });
    thread->SetCoolingReadings(Hot(60, 0, false));
    clock.Advance(200000ms);
    engine->Clear();
    thread->RunPass();
    EXPECT_EQ(engine->Count("Set 8 2 0"), 0);
}

TEST_F(ThreadTest, TheRunningLoopEndsWhenItsOwnerGoes) {
    auto thread = Make();
    onBattery = true;
    // Resume runs passes on a real thread; the test polls for up to 30 s until it records the
    // battery state.
    thread->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!status.Get().onBattery && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(status.Get().onBattery);
    thread.reset();  // joins
    // Pumping afterwards handles any message the thread posted before it ended.
    loop.Pump();
}

TEST(CoolingReadingsTest, ComeFromTheSensorStoresAndTheSummary) {
    platform::MessageLoop loop;
    HardwareStores stores(loop);
    // The readings report 80 as the processor threshold and 60 as the graphics threshold from
    // these values.
    stores.SetThresholds({80, 60, 55, 75});
    // Nine samples with the graphics at or above its threshold, two of them with a hot processor;
    // the latest reads 71 and 66.
    for (int i = 0; i < 9; ++i) {
        // Processor at 85 for the first two samples and 71 after; graphics at 60 for eight samples
        // and 66 for the last.
        ASSERT_EQ(test::StoreSample(stores, {.cpu = i < 2 ? 85 : 71, .graphics = i < 8 ? 60 : 66}),
                  StoreOutcome::Accepted);
    }
    const char* names[][2] = {{"ATI Radeon HD 4850", "1"}, {"AMD Radeon RX 580", "0"}, {"Radeon (ATI)", "0"}};
    for (const auto& name : names) {
        TSummaryParams summary{};
        summary.graphicsCard.Set(name[0]);
        ASSERT_EQ(test::StoreRecord(stores, RecordType::Summary, summary), StoreOutcome::Accepted);
        // Readings combine the latest sample, the thresholds, counts of samples over each
        // threshold (85 > 80 twice; all nine at or above 60) and an ATI flag from the summary's
        // graphics card name.
        const CoolingReadings readings = CoolingReadingsFrom(stores);
        // Only the first name is taken as ATI graphics; the other two show that an AMD name or a
        // later mention of ATI is not enough.
        EXPECT_EQ(readings.atiGraphics, name[1][0] == '1') << name[0];
        EXPECT_EQ(readings.cpuTemperature, 71);
        EXPECT_EQ(readings.graphicsTemperature, 66);
        EXPECT_EQ(readings.cpuThreshold, 80);
        EXPECT_EQ(readings.graphicsThreshold, 60);
        EXPECT_EQ(readings.cpuOverThreshold, 2);
        EXPECT_EQ(readings.graphicsOverThreshold, 9);
    }

    // The readings follow the latest sample.
    ASSERT_EQ(test::StoreSample(stores, {.cpu = 90, .graphics = 40}), StoreOutcome::Accepted);
    const CoolingReadings later = CoolingReadingsFrom(stores);
    EXPECT_EQ(later.cpuTemperature, 90);
    EXPECT_EQ(later.graphicsTemperature, 40);
    // The counts grow with the new sample: 90 > 80 makes 3, while 40 under 60 leaves graphics at
    // 9.
    EXPECT_EQ(later.cpuOverThreshold, 3);
    EXPECT_EQ(later.graphicsOverThreshold, 9);
}

}  // namespace
}  // namespace tessel
