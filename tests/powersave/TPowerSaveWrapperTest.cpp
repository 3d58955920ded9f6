/*
 * Checks TPowerSaveWrapper over a fake engine library. The tests cover what it calls at creation,
 * which engine codes it lets through before and after Init, how another saver, a missing library
 * or failed answers refuse work, and that calls from two threads never overlap. Each wrapper
 * writes the engine's settings into the shared PowerSaveStatus and reads on, scheme and the
 * benchmark hold back from it. The fake engine logs each call as text, so the tests compare exact
 * call sequences.
 */
#include "powersave/TPowerSaveWrapper.h"

#include <gtest/gtest.h>

#include <thread>

#include "FakePowerSaveLibrary.h"

namespace tessel {
namespace {

using test::FakeEngine;
using test::FakePowerSaveLibrary;

// Fixture whose wrappers share one fake engine and one status; otherSaver is read through a
// lambda, so tests can flip it after creation.
class WrapperTest : public ::testing::Test {
protected:
    std::unique_ptr<TPowerSaveWrapper> Make(bool withLibrary = true) {
        TPowerSaveWrapper::Context context;
        if (withLibrary) context.library = std::make_unique<FakePowerSaveLibrary>(engine);
        context.status = &status;
        context.otherSaverRunning = [this] { return otherSaver; };
        context.flatPanel = [] { return 0; };  // a CRT
        return std::make_unique<TPowerSaveWrapper>(std::move(context));
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    PowerSaveStatus status;
    bool otherSaver = false;
};

TEST_F(WrapperTest, CreationCallsPreInitAndReadsTheEngineSettings) {
    auto wrapper = Make();
    EXPECT_TRUE(wrapper->Loaded());
    EXPECT_FALSE(wrapper->Initialized());
    EXPECT_TRUE(wrapper->BrightnessSupported());
    // Creation calls PreInit and reads the settings with Get 5, but does not Init.
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"PreInit 0 0", "Get 5"}));
    // The status receives the fake engine's five default setting values.
    EXPECT_EQ(status.Get().settings, (PowerSaveState{600, -2, 1, 0, 300}));
}

TEST_F(WrapperTest, WithoutLibraryOrReadableSettingsTheFallbackHolds) {
    status.Update([](PowerSaveValues& values) { values.settings = {1, 2, 3, 4, 5}; });
    // Status values set beforehand are replaced with kFallbackPowerSaveState when there is no
    // library.
    auto missing = Make(false);
    EXPECT_FALSE(missing->Loaded());
    EXPECT_FALSE(missing->BrightnessSupported());
    EXPECT_EQ(status.Get().settings, kFallbackPowerSaveState);
    EXPECT_FALSE(missing->Initialize());
    EXPECT_FALSE(missing->Start(2));
    EXPECT_FALSE(missing->Stop());

    status.Update([](PowerSaveValues& values) { values.settings = {1, 2, 3, 4, 5}; });
    // A library whose settings cannot be read also leaves the fallback, and brightnessSupport 0 is
    // reported as no brightness support.
    engine->settingsReadable = false;
    engine->brightnessSupport = 0;
    auto unreadable = Make();
    EXPECT_EQ(status.Get().settings, kFallbackPowerSaveState);
    EXPECT_FALSE(unreadable->BrightnessSupported());
}

// Which codes reach the library before and after Init.
TEST_F(WrapperTest, GateLetsOnlySettingsCodesThroughBeforeInit) {
    struct Case {
        bool get;
        int code;
        bool beforeInit;
    };
    // Before Init, only the settings read and the apply-settings call reach the library; the
    // others answer 0 without a call.
    const Case cases[] = {
        {true, kGetSettings, true},     {true, kGetLevels, false},         {false, kSetApplySettings, true},
        {false, kSetStart, false},      {false, kSetStop, false},          {false, kSetEnterAwayMode, false},
        {false, kSetPowerEvent, false}, {false, kSetLeaveAwayMode, false}, {false, kSetCooling, false},
    };
    auto wrapper = Make();
    std::int32_t in[5] = {1, 1, 0, 0, 0};
    std::uint8_t out[44] = {};
    auto call = [&](const Case& c) {
        engine->Clear();
        const int answer = c.get ? wrapper->GetInfo(c.code, in, out) : wrapper->SetInfo(c.code, in, out);
        return std::make_pair(answer, engine->Calls().size());
    };
    for (const auto& c : cases) {
        const auto [answer, calls] = call(c);
        EXPECT_EQ(calls, c.beforeInit ? 1u : 0u) << (c.get ? "GetInfo " : "SetInfo ") << c.code;
        if (!c.beforeInit) {
            EXPECT_EQ(answer, 0) << "refused without a call";
        }
    }
    // After Init, every code reaches the library exactly once.
    ASSERT_TRUE(wrapper->Initialize());
    for (const auto& c : cases) {
        EXPECT_EQ(call(c).second, 1u) << "after Init " << (c.get ? "GetInfo " : "SetInfo ") << c.code;
    }
    wrapper->Finalize();
    // cases[3] is kSetStart, which is refused again after Finalize.
    EXPECT_EQ(call(cases[3]).second, 0u) << "Finalize closes the gate again";
}

TEST_F(WrapperTest, InitializeHandsTheFlatPanelFlagAndRereadsSettings) {
    auto wrapper = Make();
    engine->Clear();
    engine->settings = {0, -1, 0, 0, 0};
    ASSERT_TRUE(wrapper->Initialize());
    // With the CRT lambda, the Init call carries 0 as its first value; settings are read again
    // after Init, so the changed fake settings reach the status.
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"Init 0 1", "Get 5"}));
    EXPECT_EQ(status.Get().settings, (PowerSaveState{0, -1, 0, 0, 0}));
    // A second Initialize succeeds without calling Init again.
    EXPECT_TRUE(wrapper->Initialize());
    EXPECT_EQ(engine->Count("Init 0 1"), 1) << "initialised once";

    // After Finalize, an engine answering Init with 0 leaves the wrapper uninitialised, and Start
    // never reaches the engine.
    engine->initAnswer = false;
    wrapper->Finalize();
    EXPECT_FALSE(wrapper->Initialize());
    EXPECT_FALSE(wrapper->Start(1)) << "Init answering 0 leaves Start refused";
    EXPECT_EQ(engine->Count("Set 0 1"), 0);
}

TEST_F(WrapperTest, AnotherSaverRefusesStartWithoutCallingTheLibrary) {
    auto wrapper = Make();
    otherSaver = true;
    engine->Clear();
    EXPECT_TRUE(wrapper->OtherSaverRunning());
    // Start and Initialize are refused before any library call.
    EXPECT_FALSE(wrapper->Start(2));
    EXPECT_FALSE(wrapper->Initialize());
    EXPECT_TRUE(engine->Calls().empty());

    // It appears after Init: the engine is finalised rather than left running beside it.
    otherSaver = false;
    ASSERT_TRUE(wrapper->Start(2));
    otherSaver = true;
    engine->Clear();
    // When another saver appears after Init, Initialize finalises the engine and the wrapper
    // reports not initialised.
    EXPECT_FALSE(wrapper->Initialize());
    EXPECT_EQ(engine->Calls(), std::vector<std::string>{"Finit"});
    EXPECT_FALSE(wrapper->Initialized());
}

TEST_F(WrapperTest, StartInitialisesFirstAndReportsTheLowByte) {
    auto wrapper = Make();
    engine->Clear();
    EXPECT_TRUE(wrapper->Start(2));
    // Start on an uninitialised wrapper runs Init and the settings read first, then Set 0 with the
    // scheme.
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"Init 0 1", "Get 5", "Set 0 2"}));
    engine->startAnswer = false;
    EXPECT_FALSE(wrapper->Start(1)) << "0x100 has a zero low byte";
}

TEST_F(WrapperTest, ApplySettingsRestartsTheSchemeOnlyWhileTheEngineRuns) {
    auto wrapper = Make();
    const PowerSaveState state{1800, -1, 0, 1, 600};
    engine->Clear();
    ASSERT_TRUE(wrapper->ApplySettings(state)) << "allowed before Init";
    // The five state values are sent in order after code 9.
    EXPECT_EQ(engine->Calls(), std::vector<std::string>{"Set 9 1800 -1 0 1 600"});

    ASSERT_TRUE(wrapper->Initialize());
    status.Update([](PowerSaveValues& values) {
        values.on = true;
        values.scheme = 2;
    });
    engine->Clear();
    ASSERT_TRUE(wrapper->ApplySettings(state));
    // While on with scheme 2, applying settings restarts the scheme with Set 0 2.
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"Set 9 1800 -1 0 1 600", "Set 0 2"}));

    status.Update([](PowerSaveValues& values) { values.heldForBenchmark = true; });
    engine->Clear();
    ASSERT_TRUE(wrapper->ApplySettings(state));
    EXPECT_EQ(engine->Count("Set 0 2"), 0) << "a benchmark holds the engine";
}

TEST_F(WrapperTest, CallsOfTwoThreadsNeverOverlapAndDestructionFinalises) {
    auto wrapper = Make();
    ASSERT_TRUE(wrapper->Initialize());
    // One thread switches cooling 300 times, alternating on and off, while this one queries
    // levels; the fake engine flags any overlap.
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) wrapper->SetCooling(1, i % 2 == 0);
    });
    for (int i = 0; i < 300; ++i) wrapper->QueryLevels(1, true);
    worker.join();
    EXPECT_FALSE(engine->overlapped.load());
    // Even values of i from 0 to 299 give 150 calls with cooling on.
    EXPECT_EQ(engine->Count("Set 8 1 1"), 150);

    engine->Clear();
    wrapper.reset();
    // Destroying an initialised wrapper finalises the engine.
    EXPECT_EQ(engine->Calls(), std::vector<std::string>{"Finit"});
}

TEST_F(WrapperTest, LevelsAndAwayModeCarryTheirBlocks) {
    auto wrapper = Make();
    EXPECT_FALSE(wrapper->QueryLevels(2, false)) << "refused before Init";
    ASSERT_TRUE(wrapper->Initialize());
    const auto levels = wrapper->QueryLevels(2, false);
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->performanceLevel, 70);
    EXPECT_EQ(levels->consumptionLevel, 85);
    EXPECT_FLOAT_EQ(levels->savingRate, 0.0001f);
    // The query sends code 3 with the scheme and the battery flag as 0.
    EXPECT_EQ(engine->Count("Get 3 2 0"), 1);

    EXPECT_TRUE(wrapper->EnterAwayMode(0x1234));
    EXPECT_TRUE(wrapper->LeaveAwayMode());
    EXPECT_TRUE(wrapper->PowerEvent(WM_POWERBROADCAST, 7, 0, 0));
    const auto calls = engine->Calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"Set 5 4660", "Set 7", "Set 6 536 7 0 0"}));
}

}  // namespace
}  // namespace tessel
