#include "hardware/HardwarePageModel.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

class HardwarePageModel : public ::testing::Test {
protected:
    platform::MessageLoop m_loop;
    HardwareStores m_stores{m_loop};
    SensorThresholds m_thresholds;
};

TEST_F(HardwarePageModel, GaugesShowValuesFailuresAndHotParts) {
    m_stores.g_SensorValues = {0, 1, 70, 50, -1};
    m_stores.g_BoardOrBatteryMode = BoardOrBatteryMode::Board;
    m_stores.g_CpuUsage = 12;
    m_stores.g_MemoryLoad = 0;
    SensorStatusView view = BuildSensorStatus(m_stores, m_thresholds);
    EXPECT_EQ(view.gauges[0]->label, "检测失败");
    EXPECT_EQ(view.gauges[0]->state, GaugeState::Failed);
    EXPECT_FALSE(view.gauges[0]->visible);
    EXPECT_EQ(view.gauges[1]->label, "1 ℃");
    EXPECT_EQ(view.gauges[2]->state, GaugeState::Warning) << "70 is above the disk threshold of 55";
    EXPECT_EQ(view.gauges[2]->colour, kGaugeWarningColour);
    EXPECT_EQ(view.gauges[3]->caption, "主板温度");
    EXPECT_EQ(view.gauges[4]->state, GaugeState::Failed) << "-1: no fan sensor";
    ASSERT_EQ(view.hotParts.size(), 1u);
    EXPECT_EQ(view.hotParts[0].name, "硬盘");
    EXPECT_EQ(view.statusText, "显卡温度: 1 ℃\r主硬盘温度: 70 ℃\r主板温度: 50 ℃\rCPU使用: 12%");

    // Battery mode: its own caption, no threshold; a fan of -2 leaves the gauge as it was.
    m_stores.g_SensorValues = {45, 0, 0, 99, -2};
    m_stores.g_BoardOrBatteryMode = BoardOrBatteryMode::Battery;
    m_stores.g_MemoryLoad = 40;
    view = BuildSensorStatus(m_stores, m_thresholds);
    EXPECT_EQ(view.gauges[3]->caption, "电池温度");
    EXPECT_EQ(view.gauges[3]->state, GaugeState::Normal);
    EXPECT_FALSE(view.gauges[4].has_value());
    EXPECT_TRUE(view.hotParts.empty());
    EXPECT_EQ(view.statusText, "CPU温度: 45 ℃\r电池温度: 99 ℃\rCPU使用: 12%\r内存使用: 40%");
}

TEST_F(HardwarePageModel, HeadingTemperatureFollowsTheCategoryAndTheMode) {
    m_stores.g_SensorValues = {90, 0, 40, 30, 1000};
    m_stores.g_BoardOrBatteryMode = BoardOrBatteryMode::Battery;
    const auto cpu = CategoryTemperature(Category::Processor, m_stores, m_thresholds);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->text, "90 ℃");
    EXPECT_EQ(cpu->colour, kHeadingHotColour);
    EXPECT_FALSE(CategoryTemperature(Category::Graphics, m_stores, m_thresholds)) << "below 1: hidden";
    EXPECT_FALSE(CategoryTemperature(Category::Board, m_stores, m_thresholds)) << "board only in mode 1";
    EXPECT_EQ(CategoryTemperature(Category::Battery, m_stores, m_thresholds)->text, "30 ℃");
    EXPECT_FALSE(CategoryTemperature(Category::Memory, m_stores, m_thresholds));
    m_stores.g_BoardOrBatteryMode = BoardOrBatteryMode::Board;
    EXPECT_EQ(CategoryTemperature(Category::Board, m_stores, m_thresholds)->colour, kHeadingNormalColour);
    EXPECT_FALSE(CategoryTemperature(Category::Battery, m_stores, m_thresholds));
}

TEST_F(HardwarePageModel, FeatureChecksAndDateLine) {
    m_stores.g_BluetoothPresent = true;
    const auto checks = FeatureChecks(m_stores);
    EXPECT_EQ(checks[0].text, "Ⅹ 独立显卡");
    EXPECT_FALSE(checks[0].enabled);
    EXPECT_EQ(checks[2].text, "√ 蓝牙");
    EXPECT_TRUE(checks[2].enabled);

    const year_month_day today{year{2026}, month{12}, day{13}};
    EXPECT_EQ(DetectionDateText(year_month_day{year{2026}, month{3}, day{5}}, today), "2026年3月5日");
    EXPECT_EQ(DetectionDateText(year_month_day{year{1899}, month{12}, day{30}}, today), "2026年12月13日");
}

TEST(SummarySearch, ValuesAreCleanedBeforeTheSearch) {
    const struct {
        const char* label;
        const char* value;
        std::vector<std::string> terms;
    } cases[] = {
        {"处理器", "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz", {"Intel Core i7-8565U CPU"}},
        {"主板", "LENOVO 20QDCTO1WW (Intel Cannon Point-LP LPC Controller)", {"LENOVO 20QDCTO1WW"}},
        {"主硬盘", "WD_BLACK SN850X (1 TB) (NVMe)", {"WD_BLACK SN850X"}},
        {"内存", "16 GB ( Kingston / Samsung )", {"Kingston", "Samsung"}},
        {"电脑型号", "LENOVO ThinkPad X1 笔记本电脑", {"LENOVO ThinkPad X1"}},
        {"电脑型号", "未知 笔记本电脑", {}},
        {"电脑型号", "ASUS System Product Name", {}},
        {"网卡", "Intel Wireless-AC", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SummarySearchTerms(c.label, c.value), c.terms) << c.value;
}

}  // namespace
}  // namespace tessel
