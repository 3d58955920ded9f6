/*
 * Tests the tray menu model. MonitorMenuEntries holds the captions, commands and sensor kinds, and
 * MonitorMenuStateOf works out each item's enabled and checked state. It reads that state from the
 * shared data block, here a GlobalDataView over a zeroed byte vector, and from MonitorMenuFacts
 * about the running process. It also checks the hint text built by MonitorHintText and the desk
 * band retry counter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/GlobalDataLayout.h"
#include "monitor/MonitorMenu.h"

namespace tessel {
namespace {

namespace L = GlobalDataLayout;
using I = MonitorMenuItem;

// Each test starts from an all-zero block of the layout's full size and default facts, then sets
// only the fields it checks.
class MonitorMenuTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(L::kSize, 0);
    // The view refers to m_bytes, so it must be declared after it: members are initialized in
    // declaration order.
    GlobalDataView m_block{m_bytes};
    MonitorMenuFacts m_facts;

    // The block goes in by pointer; a null block is also accepted and is checked further down.
    MonitorMenuItemState State(MonitorMenuItem item) { return MonitorMenuStateOf(item, &m_block, m_facts); }
};

TEST_F(MonitorMenuTest, ItemsComeInTheirOrderWithTheirCommandsAndKinds) {
    std::vector<std::string_view> captions;
    // Submenu entries are skipped, so only the top level is compared, empty captions included.
    for (const MonitorMenuEntry& entry : MonitorMenuEntries()) {
        if (!entry.inSubmenu) captions.push_back(entry.caption);
    }
    const std::vector<std::string_view> expected = {"显示 Tessel",
                                                    "显示悬浮窗",
                                                    "悬浮窗始终保持在其他窗口前面",
                                                    "全屏游戏时隐藏悬浮窗",
                                                    "显示任务栏标尺",
                                                    "在任务栏标尺中显示的信息",
                                                    "",
                                                    "进入离开模式",
                                                    "一键优化内存",
                                                    "",
                                                    "官方网站",
                                                    "论坛",
                                                    "联系我们",
                                                    "",
                                                    "设置",
                                                    "",
                                                    "退出"};
    EXPECT_EQ(captions, expected);
    // The sensor items set their kind by number, not by caption.
    const std::pair<MonitorMenuItem, int> kinds[] = {
        {I::Battery, 1},          {I::CpuTemperature, 2},     {I::GraphicsTemperature, 3}, {I::DiskTemperature, 4},
        {I::BoardTemperature, 5}, {I::BatteryTemperature, 8}, {I::MemoryLoad, 6},          {I::CpuUsage, 7}};
    // Every sensor item sends command 3 and differs only by kind; the same kind numbers are stored
    // as the taskbar sensor kind.
    for (const auto& [item, kind] : kinds) {
        EXPECT_EQ(MonitorMenuEntryOf(item).kind, kind) << MonitorMenuEntryOf(item).caption;
        EXPECT_EQ(MonitorMenuEntryOf(item).command, 3u);
    }
    EXPECT_EQ(MonitorMenuEntryOf(I::Exit).command, 10u);
    EXPECT_EQ(MonitorMenuEntryOf(I::MemoryDefrag).command, 13u);
    EXPECT_EQ(MonitorMenuEntryOf(I::Options).command, 19u);
}

TEST_F(MonitorMenuTest, ValueItemsAreEnabledOnlyWithAValueAndTickedByTheKind) {
    // -1 and 0 both mean no value: graphics at -1 and battery at 0 are disabled, while the CPU at
    // 55 is enabled.
    m_block.SetInt(L::kCpuTemperature, 55);
    m_block.SetInt(L::kGraphicsTemperature, -1);
    m_block.SetInt(L::kBatteryLevel, 0);
    m_block.SetInt(L::kMemoryLoad, 40);
    // Kind 2 belongs to the CPU temperature item, so only that item is ticked.
    m_block.SetByte(L::kTaskbarSensorKind, 2);
    EXPECT_TRUE(State(I::CpuTemperature).enabled);
    EXPECT_TRUE(State(I::CpuTemperature).checked);
    EXPECT_FALSE(State(I::GraphicsTemperature).enabled);
    EXPECT_FALSE(State(I::Battery).enabled);
    EXPECT_TRUE(State(I::MemoryLoad).enabled);
    EXPECT_FALSE(State(I::MemoryLoad).checked);
    // CPU usage stays enabled even at -1.
    m_block.SetInt(L::kCpuUsage, -1);
    EXPECT_TRUE(State(I::CpuUsage).enabled) << "always enabled";
}

TEST_F(MonitorMenuTest, ExitAndSettingsWaitForTheFirstDetection) {
    // The zeroed block has its data-ready byte at 0, so Exit and Options wait.
    EXPECT_FALSE(State(I::Exit).enabled);
    EXPECT_FALSE(State(I::Options).enabled);
    m_block.SetByte(L::kDataReady, 1);
    EXPECT_TRUE(State(I::Exit).enabled);
    EXPECT_TRUE(State(I::Options).enabled);
    // Each busy flag set alone disables Options but leaves Exit enabled.
    for (bool MonitorMenuFacts::*busy :
         {&MonitorMenuFacts::progressShown, &MonitorMenuFacts::modalOpen, &MonitorMenuFacts::detectionRunning}) {
        MonitorMenuFacts facts;
        facts.*busy = true;
        EXPECT_FALSE(MonitorMenuStateOf(I::Options, &m_block, facts).enabled);
        EXPECT_TRUE(MonitorMenuStateOf(I::Exit, &m_block, facts).enabled);
    }
}

TEST_F(MonitorMenuTest, MonitorAndBandSwitchesFollowTheBlock) {
    EXPECT_FALSE(State(I::TopmostMonitor).enabled);
    EXPECT_FALSE(State(I::HideMonitorInFullScreen).enabled);
    m_block.SetByte(L::kMonitorShown, 1);
    m_block.SetByte(L::kMonitorTopmost, 1);
    // The tick needs both the block's shown byte and monitorWindowExists.
    EXPECT_FALSE(State(I::ShowMonitor).checked) << "its window is gone";
    m_facts.monitorWindowExists = true;
    EXPECT_TRUE(State(I::ShowMonitor).checked);
    EXPECT_TRUE(State(I::TopmostMonitor).checked);
    EXPECT_TRUE(State(I::TopmostMonitor).enabled);
    // Its block byte was never set, so it stays unticked.
    EXPECT_FALSE(State(I::HideMonitorInFullScreen).checked);
    EXPECT_TRUE(MonitorMenuStateOf(I::HideMonitorInFullScreen, nullptr, m_facts).checked) << "no block: ticked";

    EXPECT_FALSE(State(I::SensorItems).enabled) << "no band";
    m_block.SetByte(L::kBandShown, 1);
    // In desk band mode the band items need both the shown byte and an active taskbar display.
    m_block.SetInt(L::kTaskbarDisplayActive, 1);
    EXPECT_TRUE(State(I::ShowBand).checked);
    EXPECT_TRUE(State(I::ShowBand).enabled);
    EXPECT_TRUE(State(I::SensorItems).enabled);
    // The band is still up while its display was switched off.
    m_block.SetInt(L::kTaskbarDisplayActive, 0);
    EXPECT_FALSE(State(I::ShowBand).enabled);
    EXPECT_FALSE(State(I::SensorItems).enabled);
    // Outside desk band mode the display flag no longer matters for enabling ShowBand.
    m_facts.deskBandMode = false;
    EXPECT_TRUE(State(I::ShowBand).enabled);
}

TEST(MonitorHint, ReadsRefreshingBeforeAnyValueAndCarriesTheSavings) {
    // Each part starts with \r; the fourth argument appears first as money to six significant
    // digits (1.23457), then the third as energy with five decimals (2.50000).
    EXPECT_EQ(MonitorHintText(std::nullopt, "", 0, 0), "\r正在刷新，请稍候...");
    EXPECT_EQ(MonitorHintText(std::nullopt, "CPU温度: 50 ℃", 0, 0), "\rCPU温度: 50 ℃");
    EXPECT_EQ(MonitorHintText(std::string("交流电源"), "CPU温度: 50 ℃", 2.5, 1.234567),
              "\r交流电源\rCPU温度: 50 ℃\r累计已节省电费: 1.23457元\r累计已节约电能: 2.50000度");
}

TEST(DeskBand, FiveFailedAttemptsEndInTheBar) {
    DeskBandAttempts attempts;
    // After counts attempts: four failures return TryAgain, the fifth UseBar, and Made reports 5.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(attempts.After(false), DeskBandAttempts::Next::TryAgain);
    EXPECT_EQ(attempts.After(false), DeskBandAttempts::Next::UseBar);
    EXPECT_EQ(attempts.Made(), 5);

    DeskBandAttempts third;
    third.After(false);
    third.After(false);
    // A success on the third attempt returns Shown.
    EXPECT_EQ(third.After(true), DeskBandAttempts::Next::Shown);
}

}  // namespace
}  // namespace tessel
