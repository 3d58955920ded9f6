/*
 * Tests the temperature-warning policy and the pop-up content helpers. TemperatureWarnings::Raise
 * sets a raised flag on every call, whether or not it returns a pop-up request. The switch,
 * per-sensor silencing, full-screen state and power-saving mode decide whether a request is
 * returned. The pop-up helpers map a slot index (0 to 3 for sensors, 4 for the memory report) to
 * titles, value lines, sizes, backgrounds and the smart-cooling link, and step the slide-in
 * animation.
 */
#include "monitor/TemperatureWarnings.h"

#include <gtest/gtest.h>

#include "monitor/PopupContent.h"

namespace tessel {
namespace {

// Defaults allow a pop-up in every situation, so each case changes only what it tests.
struct Conditions {
    bool warnInFullScreen = true;
    bool warnInPowerMode = true;
    bool fullScreen = false;
    int powerMode = 0;
};

class TemperatureWarningPolicy : public ::testing::Test {
protected:
    std::optional<PopupRequest> Raise(WarningSensor sensor, const Conditions& c = {}) {
        WarningConditions conditions;
        conditions.warnInFullScreenMode = c.warnInFullScreen;
        conditions.warnInPowerMode = c.warnInPowerMode;
        // Captures the conditions by value and counts each call, so a test can see whether
        // full-screen state was queried at all.
        conditions.fullScreenActive = [this, c] {
            ++m_fullScreenQueries;
            return c.fullScreen;
        };
        conditions.powerSavingMode = c.powerMode;
        return m_warnings.Raise(sensor, conditions);
    }

    TemperatureWarnings m_warnings;
    int m_fullScreenQueries = 0;
};

TEST_F(TemperatureWarningPolicy, ARaisedWarningAsksForItsPopup) {
    const auto request = Raise(WarningSensor::Disk);
    ASSERT_TRUE(request);
    // The disk's slot is "2", matching the disk index used by the pop-up title helpers below.
    EXPECT_EQ(request->titleOrSlot, "2");
    EXPECT_EQ(request->kind, "TemperaturesWarnning");
    EXPECT_EQ(request->text, "硬盘温度较高！\r建议检查散热器或风扇是否正常。");
    EXPECT_EQ(request->showFlag, 1);
    EXPECT_TRUE(m_warnings.WarningRaised());
    EXPECT_EQ(m_fullScreenQueries, 0) << "the desktop is asked only when full-screen warnings are off";
    EXPECT_EQ(Raise(WarningSensor::Board)->text, "主板温度较高！\r建议检查散热器或风扇是否正常。");
    EXPECT_EQ(Raise(WarningSensor::Cpu)->text, "处理器温度较高！\r建议检查散热器或风扇是否正常。");
}

TEST_F(TemperatureWarningPolicy, HeldBackButStillRaised) {
    struct Case {
        const char* name;
        Conditions conditions;
        bool shown;
    };
    // A pop-up is held back only when full screen is active with its warnings off, or in
    // smart-cooling mode with power-mode warnings off; power mode 2 ignores that setting.
    const Case cases[] = {
        {"full screen, warnings wanted there", {true, true, true, 0}, true},
        {"full screen, no warnings there", {false, true, true, 0}, false},
        {"no full screen", {false, true, false, 0}, true},
        {"smart cooling, no warnings then", {true, false, false, kSmartCoolingMode}, false},
        {"smart cooling, warnings wanted", {true, true, false, kSmartCoolingMode}, true},
        {"another power mode", {true, false, false, 2}, true},
    };
    for (const Case& c : cases) {
        // Clears the flag left by the previous case, so the check after Raise sees only this call.
        m_warnings.TakeWarningRaised();
        EXPECT_EQ(Raise(WarningSensor::Cpu, c.conditions).has_value(), c.shown) << c.name;
        EXPECT_TRUE(m_warnings.TakeWarningRaised()) << c.name;
        EXPECT_FALSE(m_warnings.WarningRaised()) << "taking clears it";
    }
}

TEST_F(TemperatureWarningPolicy, SwitchOffShowsNothingButRaisesTheFlag) {
    m_warnings.SetWarningSwitch(false);
    EXPECT_FALSE(Raise(WarningSensor::Graphics));
    EXPECT_TRUE(m_warnings.WarningRaised());
    m_warnings.SetWarningSwitch(true);
    EXPECT_TRUE(Raise(WarningSensor::Graphics));
}

TEST_F(TemperatureWarningPolicy, ASilencedSensorStaysSilentOthersStillWarn) {
    m_warnings.Silence(WarningSensor::Cpu);
    EXPECT_FALSE(Raise(WarningSensor::Cpu));
    EXPECT_TRUE(m_warnings.WarningRaised());
    EXPECT_TRUE(Raise(WarningSensor::Graphics));
    // Disk and board are kept apart although their flags sit in swapped order.
    m_warnings.Silence(WarningSensor::Board);
    EXPECT_TRUE(Raise(WarningSensor::Disk));
    EXPECT_FALSE(Raise(WarningSensor::Board));
    EXPECT_TRUE(m_warnings.Silenced(WarningSensor::Board));
    EXPECT_FALSE(m_warnings.Silenced(WarningSensor::Disk));
}

// The boolean changes only the memory report's title; for a sensor slot it is ignored.
TEST(PopupContent, TitlesAndValueLines) {
    EXPECT_EQ(PopupTitle(0), "Tessel提醒你 - CPU温度过高！");
    EXPECT_EQ(PopupTitle(1), "Tessel提醒你 - 显卡温度过高！");
    EXPECT_EQ(PopupTitle(2), "Tessel提醒你 - 硬盘温度过高！");
    EXPECT_EQ(PopupTitle(3), "Tessel提醒你 - 主板温度过高！");
    EXPECT_EQ(PopupTitle(4), "Tessel提醒你 - 内存优化完毕！");
    EXPECT_EQ(PopupTitle(4, false), "Tessel提醒你 - 内存未能优化！") << "nothing was freed";
    EXPECT_EQ(PopupTitle(0, false), "Tessel提醒你 - CPU温度过高！") << "a warning's title is its own";
    // The third argument picks the unit: true gives the spelled-out unit, false the ℃ sign.
    EXPECT_EQ(PopupValueLine(0, 96, false), "当前的CPU温度是 96 ℃ ！");
    EXPECT_EQ(PopupValueLine(1, 88, true), "当前的显卡温度是 88 摄氏度！");
    EXPECT_EQ(PopupValueLine(2, 62, false), "当前的硬盘温度是 62 ℃ ！");
    EXPECT_EQ(PopupValueLine(3, 76, true), "当前的主板温度是 76 摄氏度！");
    EXPECT_EQ(PopupValueLine(4, 1, false), "");
    EXPECT_EQ(PopupHeightOf(PopupStyle::Warning), 130);
    EXPECT_EQ(PopupHeightOf(PopupStyle::MemoryReport), 60);
    EXPECT_EQ(PopupBackgroundOf(PopupStyle::Warning), "POPUP_WARNING_BACKGROUND");
    EXPECT_EQ(PopupBackgroundOf(PopupStyle::Plain), "POPUP_MEMDEFRAG_BACKGROUND");
}

TEST(PopupContent, SmartCoolingLink) {
    // Visible for slots 0 and 3 with 6 or 10 as the second argument, not with 5. The second flag
    // is set only while smart cooling is not yet enabled, and the text changes with it.
    EXPECT_EQ(SmartCoolingLinkOf(0, 6, false), (SmartCoolingLink{true, true, "启用智能降温"}));
    EXPECT_EQ(SmartCoolingLinkOf(3, 10, true), (SmartCoolingLink{true, false, "智能降温已启用"}));
    EXPECT_FALSE(SmartCoolingLinkOf(2, 6, false).visible) << "the disk pop-up has none";
    EXPECT_FALSE(SmartCoolingLinkOf(1, 5, false).visible) << "older systems have none";
    EXPECT_FALSE(SmartCoolingLinkOf(4, 6, false).visible);
}

TEST(PopupContent, RefreshKeepsAWarningAtItsThresholdAndSlideStopsOnTarget) {
    EXPECT_TRUE(WarningStaysAfterRefresh(80, 80));
    EXPECT_FALSE(WarningStaysAfterRefresh(79, 80));
    // Each step moves 10 toward the target, stops exactly on it when closer than that, and returns
    // nothing once there.
    EXPECT_EQ(NextSlideTop(900, 770), 890);
    EXPECT_EQ(NextSlideTop(775, 770), 770);
    EXPECT_EQ(NextSlideTop(770, 770), std::nullopt);
    // Starting 130 below the target, 13 steps of 10 reach it.
    int top = 770 + 130;
    int ticks = 0;
    while (const auto next = NextSlideTop(top, 770)) {
        top = *next;
        ++ticks;
    }
    EXPECT_EQ(top, 770);
    EXPECT_EQ(ticks, 13);
}

}  // namespace
}  // namespace tessel
