/*
 * Checks the pure functions behind the power-save page, called directly with fixed inputs and no
 * window or engine. They cover the mapping between slider positions and engine schemes, how many
 * of six bar blocks a 0–100 level lights, the five-decimal energy and money totals, the setting
 * labels built from the engine's five-value state, and the confirm kinds looked up by name.
 */
#include "powersave/PowerSavePageModel.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(PowerSavePageModel, SliderPositionsAndSchemes) {
    EXPECT_EQ(SliderPosition(true, kSchemeFullSaving), kPositionFullSaving);
    EXPECT_EQ(SliderPosition(true, kSchemeSmartCooling), kPositionSmartCooling);
    EXPECT_EQ(SliderPosition(false, kSchemeFullSaving), kPositionOff) << "off wins over a stored scheme";
    for (int position = 0; position < 3; ++position) {
        // Round trip over positions 0 to 2: the off position maps to kSchemeNone, and
        // SliderPosition turns that back into off because the flag passed for it is false.
        EXPECT_EQ(SliderPosition(position != kPositionOff, SchemeOfPosition(position)), position);
    }
    EXPECT_EQ(SchemeOfPosition(kPositionOff), kSchemeNone);
    EXPECT_EQ(SchemeName(1), "智能降温");
    EXPECT_EQ(SchemeName(2), "全面节能");
    EXPECT_EQ(SchemeName(0), "");
}

TEST(PowerSavePageModel, LitBlocksRoundHalfToEven) {
    const std::pair<int, int> cases[] = {
        {0, 0},   {8, 0},  {9, 1},   // 0.48 and 0.54
        {25, 2},                     // 1.5: to the even 2
        {50, 3},  {58, 3}, {59, 4},  // 3.48 and 3.54
        {75, 4},                     // 4.5: to the even 4
        {100, 6},
    };
    // The level is scaled to six blocks and rounded half to even: 25 × 6 / 100 = 1.5 lights 2, 75
    // gives 4.5 and lights 4, and 9 gives 0.54 and lights 1.
    for (const auto& [level, lit] : cases) EXPECT_EQ(LitBlocks(level), lit) << level;

    EXPECT_EQ(BarBlocks(50, true), (std::array<bool, 6>{true, true, true, false, false, false}));
    EXPECT_EQ(BarBlocks(100, true), (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_EQ(BarBlocks(100, false), (std::array<bool, 6>{})) << "nothing lit while off";
}

TEST(PowerSavePageModel, TotalsHaveFiveDecimals) {
    EXPECT_EQ(FormatEnergy(0.25), "0.25000度");
    // Money is energy times the price per kWh: 0.25 × 0.48 = 0.12, printed with five decimals like
    // the energy.
    EXPECT_EQ(FormatMoney(0.25, 0.48), "0.12000元");
    EXPECT_EQ(FormatEnergy(0), "0.00000度");
    // Extra decimals are rounded off at five places.
    EXPECT_EQ(FormatEnergy(1234.567891), "1234.56789度");
}

TEST(PowerSavePageModel, SettingLabelsFollowTheEngineWhileOn) {
    const SettingLabels off{"节能墙纸: 默认", "屏保: 默认", "调低亮度: 默认", "待机时间: 默认", "关闭屏幕: 默认"};
    // While power saving is off, every label shows the default text whatever the engine state.
    EXPECT_EQ(SettingLabelsFor(false, {5400, -1, 1, 1, 0}, true), off);

    EXPECT_EQ(
        SettingLabelsFor(true, {5400, -1, 1, 1, 1800}, true),
        (SettingLabels{"节能墙纸: 已启用", "屏保: 已禁用", "调低亮度: 未启用", "待机时间: 1小时", "关闭屏幕: 30分钟"}));
    EXPECT_EQ(
        SettingLabelsFor(true, {0, -2, 0, 2, -2}, true),
        (SettingLabels{"节能墙纸: 未启用", "屏保: 未禁用", "调低亮度: 已启用", "待机时间: 从不", "关闭屏幕: 默认"}));
    EXPECT_EQ(SettingLabelsFor(true, {-2, -2, 1, 1, 0}, false).brightness, "调低亮度: 不支持");
    // 3599 s, just under an hour, prints in minutes; 5400 s above and 7200 s here print in whole
    // hours.
    EXPECT_EQ(SettingLabelsFor(true, {3599, -2, 1, 1, 7200}, true).standby, "待机时间: 59分钟");
    EXPECT_EQ(SettingLabelsFor(true, {3599, -2, 1, 1, 7200}, true).displayOff, "关闭屏幕: 2小时");
}

TEST(PowerSavePageModel, ConfirmKindsNameTheirNoticeKeys) {
    const std::pair<const char*, SettingId> cases[] = {
        {"ConfirmAwayMode", SettingId::AwayModeNotice},
        {"ContirmTemp", SettingId::TempNotice},
        {"ConfirmPerformance", SettingId::BenchmarkNotice},
        {"ConfirmPerformancePhone", SettingId::BenchPhoneNotice},
    };
    for (const auto& [name, notice] : cases) {
        // Each kind is found by its exact name and names the setting that stores its notice
        // choice.
        const auto kind = FindConfirmKind(name);
        ASSERT_TRUE(kind) << name;
        EXPECT_EQ(kind->notice, notice) << name;
        EXPECT_FALSE(kind->headline.empty());
        EXPECT_FALSE(kind->okText.empty());
    }
    EXPECT_TRUE(FindConfirmKind("ContirmTemp")->tip.empty()) << "the stress test has no tip line";
    EXPECT_EQ(FindConfirmKind("ConfirmAwayMode")->okText, "我知道了，进入离开模式");
    EXPECT_FALSE(FindConfirmKind("ConfirmTemp")) << "the stress test's kind keeps its spelling";
}

}  // namespace
}  // namespace tessel
