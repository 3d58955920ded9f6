/*
 * Tests PowerSaveLink against FakePowerSaveLibrary, checking the settings it reads and writes,
 * startup resume, benchmark holds, stop messages, power events and the promotion start. LinkTest
 * makes links that share one FakeEngine, a test settings file and a MessageLoop, counts library
 * loads, and can hide the library or report another saver. Engine traffic is checked through the
 * text call log. Page makes a loop window that records each message and wParam, and PageMessages
 * pumps the loop and returns only what arrived during that pump.
 */
#include "powersave/PowerSaveLink.h"

#include <gtest/gtest.h>

#include "FakePowerSaveLibrary.h"

namespace tessel {
namespace {

using test::FakeEngine;
using test::FakePowerSaveLibrary;

class LinkTest : public ::testing::Test {
protected:
    // osMajor goes into both the settings context and the link context, so settings reading and
    // message handling see the same value.
    std::unique_ptr<PowerSaveLink> Make(int osMajor = 6) {
        PowerSaveLink::Context context;
        context.settings = settings.Context();
        context.settings.osMajorVersion = osMajor;
        context.osMajorVersion = osMajor;
        context.loop = &loop;
        // The counter rises even when no library is returned, so loads counts attempts.
        context.loadLibrary = [this]() -> std::unique_ptr<PowerSaveLibrary> {
            ++loads;
            if (!libraryPresent) return nullptr;
            return std::make_unique<FakePowerSaveLibrary>(engine);
        };
        context.otherSaverRunning = [this] { return otherSaver; };
        context.isOnBattery = [] { return false; };
        context.timing.round = std::chrono::hours(1);  // the loop's passes are not what these tests look at
        return std::make_unique<PowerSaveLink>(std::move(context));
    }
    // The total is written as raw text through File(), so malformed values such as "x" or "-3"
    // reach the link's reader unchanged.
    void Stored(const char* total, int scheme, bool on) {
        auto store = settings.Store();
        store.File().WriteString("PowerSave", "TotalSavePower", total);
        store.WriteInteger(SettingId::SchemeIndex, scheme);
        store.WriteBool(SettingId::PowerSaveStarting, on);
    }
    std::vector<std::pair<std::uint32_t, std::uint64_t>> PageMessages() {
        // Cleared first, so the result holds only messages delivered by this pump.
        pageMessages.clear();
        loop.Pump();
        return pageMessages;
    }
    platform::WindowHandle Page() {
        return loop.CreateWindow([this](platform::WindowMessage& message) {
            pageMessages.emplace_back(message.message, message.wParam);
            return 0;
        });
    }

    test::TestSettings settings;
    platform::MessageLoop loop;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    bool libraryPresent = true;
    bool otherSaver = false;
    int loads = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> pageMessages;
};

TEST_F(LinkTest, SettingsAreReadAtCreationAndWrittenAsAGroup) {
    struct Case {
        const char* total;
        int scheme;
        bool on;
        double expectedTotal;
        int expectedScheme;
    };
    // Traced: "-3" reads as 0 total; scheme 0 or 3 while on becomes 1; "x" reads as 0 total while
    // scheme 2, with on false, is kept.
    const Case cases[] = {
        {"1.5", 2, true, 1.5, 2},   {"-3", 1, false, 0, 1},  // a negative total reads as 0
        {"0.25", 0, true, 0.25, 1},                          // on without a scheme runs smart cooling
        {"0.25", 3, true, 0.25, 1},                          // an unknown scheme reads as 0: the same
        {"x", 2, false, 0, 2},
    };
    for (const auto& c : cases) {
        Stored(c.total, c.scheme, c.on);
        auto link = Make();
        const PowerSaveValues values = link->Status().Get();
        EXPECT_DOUBLE_EQ(values.totalSaved, c.expectedTotal) << c.total;
        EXPECT_EQ(values.scheme, c.expectedScheme) << c.total << " " << c.scheme;
        EXPECT_EQ(values.on, c.on);
        // Building a link and reading its status must not touch the library.
        EXPECT_EQ(loads, 0) << "the engine is loaded on first use only";
    }
    Stored("0", 1, true);
    EXPECT_EQ(Make(5)->Status().Get().scheme, 2) << "before Vista smart cooling does not exist";

    // Update changes the values in memory only; SaveSettings then writes the total, the scheme and
    // the starting flag together.
    auto link = Make();
    link->Status().Update([](PowerSaveValues& values) {
        values.totalSaved = 2.125;
        values.scheme = 2;
        values.on = true;
    });
    ASSERT_TRUE(link->SaveSettings());
    auto store = settings.Store();
    EXPECT_DOUBLE_EQ(store.ReadFloat(SettingId::TotalSavePower), 2.125);
    EXPECT_EQ(store.ReadInteger(SettingId::SchemeIndex), 2);
    EXPECT_TRUE(store.ReadBool(SettingId::PowerSaveStarting));
}

TEST_F(LinkTest, StartupResumeFollowsTheStoredStateAndTheOtherSaver) {
    struct Case {
        const char* what;
        bool on;
        bool other;
        bool startAnswer;
        PowerSaveLink::ResumeOutcome outcome;
        bool onAfter;
        int schemeAfter;
        bool thread;
    };
    using Outcome = PowerSaveLink::ResumeOutcome;
    // Only the other-saver case clears the scheme to 0, and it creates no thread.
    const Case cases[] = {
        {"was off", false, false, true, Outcome::NotOn, false, 2, false},
        {"resumes", true, false, true, Outcome::Started, true, 2, true},
        {"the engine refuses", true, false, false, Outcome::StartFailed, false, 2, true},
        {"another saver runs", true, true, true, Outcome::OtherSaver, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stored("0", 2, c.on);
        otherSaver = c.other;
        engine->startAnswer = c.startAnswer;
        engine->Clear();
        auto link = Make();
        EXPECT_EQ(link->ResumeAtStartup(), c.outcome);
        const PowerSaveValues values = link->Status().Get();
        EXPECT_EQ(values.on, c.onAfter);
        EXPECT_EQ(values.scheme, c.schemeAfter);
        EXPECT_EQ(link->ThreadCreated(), c.thread);
        // The start call "Set 0 2" is made once whenever power saving was on and no other saver
        // runs, including the case where the engine refuses it.
        EXPECT_EQ(engine->Count("Set 0 2"), c.on && !c.other ? 1 : 0);
        if (c.thread) {
            // A second resume after a thread was made returns NotOn.
            EXPECT_EQ(link->ResumeAtStartup(), Outcome::NotOn) << "only once";
        }
    }
}

TEST_F(LinkTest, ABenchmarkHoldsTheEngineAndReleasesIt) {
    Stored("0", 1, true);
    auto link = Make();
    // Resuming scheme 1 leaves the engine running, so the hold below has something to stop.
    ASSERT_EQ(link->ResumeAtStartup(), PowerSaveLink::ResumeOutcome::Started);
    link->Status().Update([](PowerSaveValues& values) { values.heatMode = true; });
    engine->Clear();

    EXPECT_TRUE(link->HoldForBenchmark());
    // The hold stops the engine with a single Set 1 call and does not finalise it.
    EXPECT_EQ(engine->Calls(), std::vector<std::string>{"Set 1"});
    PowerSaveValues values = link->Status().Get();
    EXPECT_TRUE(values.on) << "power saving is still the user's choice";
    EXPECT_FALSE(values.EngineActive());
    EXPECT_FALSE(values.heatMode);
    EXPECT_FALSE(link->HoldForBenchmark()) << "held once";

    EXPECT_TRUE(link->ReleaseAfterBenchmark());
    EXPECT_EQ(engine->Count("Set 0 1"), 1);
    EXPECT_TRUE(link->Status().Get().EngineActive());

    // The engine refuses the restart: power saving is off afterwards.
    ASSERT_TRUE(link->HoldForBenchmark());
    engine->startAnswer = false;
    EXPECT_FALSE(link->ReleaseAfterBenchmark());
    values = link->Status().Get();
    EXPECT_FALSE(values.on);
    EXPECT_FALSE(values.heldForBenchmark);

    // Nothing to hold while off.
    engine->Clear();
    // With power saving off, hold and release both return false and make no engine calls.
    EXPECT_FALSE(link->HoldForBenchmark());
    EXPECT_FALSE(link->ReleaseAfterBenchmark());
    EXPECT_TRUE(engine->Calls().empty());
}

TEST_F(LinkTest, TheStopMessageIsTakenOnlyFromThisUser) {
    Stored("0", 2, true);
    auto link = Make();
    ASSERT_EQ(link->ResumeAtStartup(), PowerSaveLink::ResumeOutcome::Started);
    engine->Clear();

    platform::WindowMessage stranger;
    stranger.message = kStopPowerSaveMessage;
    stranger.senderPid = 0x7FFFFFF0;  // no such process: its owner cannot be told
    // The message is refused before any engine call, and power saving stays on.
    EXPECT_FALSE(link->HandleStopMessage(stranger));
    EXPECT_TRUE(link->Status().Get().on);
    EXPECT_TRUE(engine->Calls().empty());

    platform::WindowMessage ours;
    ours.message = kStopPowerSaveMessage;
    // Its sender is left at its default, and it is accepted: the engine is stopped and then
    // finalised, in that order.
    EXPECT_TRUE(link->HandleStopMessage(ours));
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"Set 1", "Finit"}));
    const PowerSaveValues values = link->Status().Get();
    EXPECT_FALSE(values.on);
    // A stop by message clears the scheme to 0 and uninitialises the wrapper.
    EXPECT_EQ(values.scheme, 0);
    EXPECT_FALSE(link->Wrapper().Initialized());
    EXPECT_TRUE(link->Wrapper().Start(2)) << "the next start initialises again";
}

// Before Initialize a broadcast reaches neither the engine nor the page. Afterwards the engine
// gets one Set call carrying the wParam; version 6 passes only resume-suspend to the page with its
// wParam, version 5 passes only a power status change, with wParam 0.
TEST_F(LinkTest, PowerEventsReachTheEngineAndResumesThePage) {
    struct Case {
        int osMajor;
        std::uint64_t wParam;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> page;
    };
    const Case cases[] = {
        {6, PBT_APMRESUMESUSPEND, {{WM_POWERBROADCAST, PBT_APMRESUMESUSPEND}}},
        {6, PBT_APMPOWERSTATUSCHANGE, {}},
        {5, PBT_APMPOWERSTATUSCHANGE, {{WM_POWERBROADCAST, 0}}},
        {5, PBT_APMRESUMESUSPEND, {}},
    };
    for (const auto& c : cases) {
        auto link = Make(c.osMajor);
        link->SetPageWindow(Page());
        engine->Clear();
        link->PowerBroadcast(c.wParam, 0);
        EXPECT_TRUE(engine->Calls().empty()) << "no engine yet";
        ASSERT_TRUE(link->Wrapper().Initialize());
        // Drains whatever Initialize queued, so the check below sees only the broadcast's
        // messages.
        PageMessages();
        engine->Clear();
        link->PowerBroadcast(c.wParam, 0);
        EXPECT_EQ(engine->Calls(), std::vector<std::string>{"Set 6 536 " + std::to_string(c.wParam) + " 0 0"});
        EXPECT_EQ(PageMessages(), c.page) << c.osMajor << " " << c.wParam;
    }
}

TEST_F(LinkTest, ThePromotionStartsSmartCoolingAndRemembersIt) {
    auto link = Make();
    // The promotion starts scheme 1 (one "Set 0 1"), turns power saving on, starts the thread and
    // stores the starting flag.
    EXPECT_TRUE(link->StartFromPromotion());
    EXPECT_EQ(engine->Count("Set 0 1"), 1);
    EXPECT_TRUE(link->Status().Get().on);
    EXPECT_TRUE(link->ThreadCreated());
    EXPECT_TRUE(settings.Store().ReadBool(SettingId::PowerSaveStarting));

    otherSaver = true;
    auto beside = Make();
    // A new link made while another saver runs refuses the promotion and creates no thread.
    EXPECT_FALSE(beside->StartFromPromotion());
    EXPECT_FALSE(beside->ThreadCreated());
}

TEST_F(LinkTest, AMissingLibraryFailsEveryOperationQuietly) {
    libraryPresent = false;
    Stored("0.5", 2, true);
    auto link = Make();
    // With no library, resume reports StartFailed, power saving ends up off, the settings fall
    // back to kFallbackPowerSaveState, and the promotion start fails too.
    EXPECT_EQ(link->ResumeAtStartup(), PowerSaveLink::ResumeOutcome::StartFailed);
    EXPECT_FALSE(link->Status().Get().on);
    EXPECT_EQ(link->Status().Get().settings, kFallbackPowerSaveState);
    EXPECT_FALSE(link->Wrapper().Loaded());
    EXPECT_FALSE(link->StartFromPromotion());
}

}  // namespace
}  // namespace tessel
