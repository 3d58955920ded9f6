/*
 * Tests the pure planning step of notifications. PlanPopupNotification turns a request (slot text,
 * kind, message, show flag) plus screen facts and GlobalState into a PopupPlan. CommitPopupPlan
 * then applies that plan to the state, so planning alone never changes which slots are in use.
 * Pop-ups fill five slots stacked upward from the bottom right of the work area; a full stack, a
 * visible pop-up, a modal dialog or unfinished detection change the action.
 * PlanBalloonNotification picks route, icon and tracking from the notification mode and the
 * system's facts.
 */
#include <gtest/gtest.h>

#include "core/GlobalState.h"
#include "core/NotificationPlanner.h"

namespace tessel {
namespace {

// A 1920×1040 work area and pop-ups of 250×100, after the first detection.
class PopupPlanning : public ::testing::Test {
protected:
    // The fixture starts with detection done and a hider that counts its calls, so a HideAll
    // commit can be seen through m_hides.
    PopupPlanning() {
        m_state.detectionComplete = true;
        m_facts.workAreaWidth = 1920;
        m_facts.workAreaHeight = 1040;
        m_facts.windowWidth = 250;
        m_facts.windowHeight = 100;
        m_state.SetPopupHider([this] { ++m_hides; });
    }

    // Defaults to a shown warning request; the slot is given as text and parsed by the planner.
    PopupPlan Plan(const std::string& slot, const std::string& kind = "TemperaturesWarnning", int showFlag = 1) {
        return PlanPopupNotification({slot, kind, "CPU温度过高", showFlag}, m_facts, m_state);
    }

    GlobalState m_state;
    PopupFacts m_facts;
    int m_hides = 0;
};

TEST_F(PopupPlanning, OnlyTheFivePopupIndexesNameAPopup) {
    // Only a whole decimal 0 to 4 parses: out of range, empty, non-numeric, trailing junk and
    // non-ASCII text all give no action.
    for (const char* text : {"5", "-1", "", "a", "1a", "12", "温度"}) {
        EXPECT_EQ(Plan(text).action, PopupAction::None) << text;
    }
    // window is the requested pop-up index, which is kept apart from the slot where it is placed.
    const auto plan = Plan("4");
    EXPECT_EQ(plan.action, PopupAction::Place);
    EXPECT_EQ(plan.window, 4);
}

TEST_F(PopupPlanning, PopupsStackUpwardsFromTheBottomRightCorner) {
    for (int slot = 0; slot < 5; ++slot) {
        const auto plan = Plan(std::to_string(slot));
        ASSERT_EQ(plan.action, PopupAction::Place);
        EXPECT_EQ(plan.slot, slot);
        // Worked example for slot 0: x = 1920 - 250 - 2 = 1668 and y = 1040 - 100 - 2 = 938; each
        // higher slot is 100 pixels further up.
        EXPECT_EQ(plan.x, 1920 - 250 - 2);
        EXPECT_EQ(plan.y, 1040 - 100 * (slot + 1) - 2);
        EXPECT_EQ(plan.title, std::to_string(slot));
        EXPECT_EQ(plan.text, "CPU温度过高");
        // Committing marks the slot in use, so the next plan takes the next slot.
        CommitPopupPlan(plan, m_state);
    }
    // A sixth request finds every slot taken and only refreshes the pop-up it names.
    const auto sixth = Plan("2");
    EXPECT_EQ(sixth.action, PopupAction::Refresh);
    EXPECT_EQ(sixth.window, 2);
}

TEST_F(PopupPlanning, FreedSlotsAreReusedLowestFirstAndTheMemoryReportPushesDown) {
    // Slots 0 and 2 are taken, so the lowest free slot, 1, is chosen even though window 3 is asked
    // for.
    m_state.popupInUse = {true, false, true, false, false};
    m_state.stackedPopupOffset = true;
    m_facts.workAreaLeft = 100;  // a panel on the left
    m_facts.workAreaTop = 30;    // and one on top
    const auto plan = Plan("3");
    EXPECT_EQ(plan.slot, 1);
    EXPECT_EQ(plan.x, 100 + 1920 - 250 - 2);
    // Slot 1 sits 200 pixels above the bottom, the work area's left and top shift the corner, and
    // the offset flag adds kStackedPopupOffset to y.
    EXPECT_EQ(plan.y, 30 + 1040 - 200 - 2 + kStackedPopupOffset);
}

TEST_F(PopupPlanning, VisibleModalAndEarlyRequestsDoNotPlace) {
    m_state.modalDialog = true;
    m_facts.windowVisible = true;
    // This check comes before the modal one: with a pop-up already visible, the request refreshes
    // even under a modal dialog.
    EXPECT_EQ(Plan("0").action, PopupAction::Refresh);  // a pop-up on screen refreshes first

    m_facts.windowVisible = false;
    m_state.popupInUse = {true, true, false, false, false};
    m_state.stackedPopupOffset = true;
    const auto modal = Plan("0");
    // With a modal dialog and nothing visible, the plan hides everything; the commit calls the
    // hider once, frees all slots and clears the offset flag.
    ASSERT_EQ(modal.action, PopupAction::HideAll);
    CommitPopupPlan(modal, m_state);
    EXPECT_EQ(m_hides, 1);
    EXPECT_EQ(m_state.popupInUse, (std::array<bool, kPopupSlotCount>{}));
    EXPECT_FALSE(m_state.stackedPopupOffset);

    m_state.modalDialog = false;
    m_state.detectionComplete = false;
    // Until the first detection completes, nothing is planned.
    EXPECT_EQ(Plan("0").action, PopupAction::None);
}

TEST_F(PopupPlanning, StyleAndSoundFollowTheKindAndSettings) {
    struct Case {
        const char* kind;
        const char* soundFile;
        PopupStyle style;
        PopupSound sound;
        bool warningSound;
        bool soundFileExists;
    };
    // The kind is matched case-sensitively. A sound file is used only when warning sounds are on
    // and the file exists, otherwise the built-in alarm plays, and the memory report and unknown
    // kinds stay silent.
    const Case cases[] = {
        {"TemperaturesWarnning", "/home/u/alarm.wav", PopupStyle::Warning, PopupSound::File, true, true},
        {"TemperaturesWarnning", "/home/u/alarm.wav", PopupStyle::Warning, PopupSound::AlarmResource, true, false},
        {"TemperaturesWarnning", "", PopupStyle::Warning, PopupSound::AlarmResource, true, false},
        {"TemperaturesWarnning", "/home/u/alarm.wav", PopupStyle::Warning, PopupSound::None, false, true},
        {"MemDefragInfo", "/home/u/alarm.wav", PopupStyle::MemoryReport, PopupSound::None, true, true},
        {"temperatureswarnning", "/home/u/alarm.wav", PopupStyle::Plain, PopupSound::None, true, true},
    };
    for (const auto& c : cases) {
        m_facts.warningSound = c.warningSound;
        m_facts.soundFile = c.soundFile;
        m_facts.soundFileExists = c.soundFileExists;
        const auto plan = Plan("0", c.kind);
        EXPECT_EQ(plan.style, c.style) << c.kind;
        EXPECT_EQ(plan.sound, c.sound) << c.kind << " " << c.soundFile;
        // soundFile stays empty unless the sound route is a file.
        EXPECT_EQ(plan.soundFile, c.sound == PopupSound::File ? c.soundFile : "");
    }
}

TEST_F(PopupPlanning, APreparedPopupKeepsItsSlotFree) {
    // A show flag of 0 prepares the pop-up without showing it.
    const auto plan = Plan("0", "MemDefragInfo", 0);
    ASSERT_EQ(plan.action, PopupAction::Place);
    EXPECT_FALSE(plan.show);
    CommitPopupPlan(plan, m_state);
    // A pop-up that is not shown does not hold its slot, so the next shown request takes slot 0 as
    // well.
    EXPECT_FALSE(m_state.popupInUse[0]);
    const auto shown = Plan("1");
    EXPECT_TRUE(shown.show);
    CommitPopupPlan(shown, m_state);
    EXPECT_TRUE(m_state.popupInUse[0]);
}

TEST(BalloonPlanning, IconRouteAndTrackingByModeAndSystem) {
    struct Case {
        BalloonFacts facts;
        NotificationMode mode;
        BalloonRoute route;
        int standardIcon;
        bool mainIcon;
        bool tracked;
    };
    // Tracked mode uses standard icon 4 and plain balloon mode icon 1. mainIcon is false on XP
    // SP1, on 2003 and when the fourth fact is false. The last fact routes to the desk band, which
    // is then not tracked, and popup mode has no balloon route at all.
    const Case cases[] = {
        {{6, "7", "", true, false}, NotificationMode::Balloon, BalloonRoute::Balloon, 1, true, false},
        {{6, "7", "", true, false}, NotificationMode::TrackedBalloon, BalloonRoute::Balloon, 4, true, true},
        {{5, "XP", "SP2", true, false}, NotificationMode::TrackedBalloon, BalloonRoute::Balloon, 4, true, true},
        {{5, "XP", "SP3", true, false}, NotificationMode::Balloon, BalloonRoute::Balloon, 1, true, false},
        {{5, "XP", "SP1", true, false}, NotificationMode::Balloon, BalloonRoute::Balloon, 1, false, false},
        {{5, "2003", "SP2", true, false}, NotificationMode::TrackedBalloon, BalloonRoute::Balloon, 4, false, true},
        {{6, "7", "", false, false}, NotificationMode::Balloon, BalloonRoute::Balloon, 1, false, false},
        {{6, "7", "", true, true}, NotificationMode::TrackedBalloon, BalloonRoute::DeskBand, 4, true, false},
        {{6, "7", "", true, false}, NotificationMode::Popup, BalloonRoute::None, 0, false, false},
    };
    for (const auto& c : cases) {
        const auto plan = PlanBalloonNotification(c.mode, c.facts);
        const auto where = ::testing::Message() << "mode " << static_cast<int>(c.mode) << " on " << c.facts.osName
                                                << " " << c.facts.servicePack;
        EXPECT_EQ(plan.route, c.route) << where;
        // The remaining fields are not checked when there is no route.
        if (c.route == BalloonRoute::None) continue;
        EXPECT_EQ(plan.mainIcon, c.mainIcon) << where;
        EXPECT_EQ(plan.standardIcon, c.standardIcon) << where;
        EXPECT_EQ(plan.tracked, c.tracked) << where;
    }
}

}  // namespace
}  // namespace tessel
