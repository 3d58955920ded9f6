/*
 * Checks the hardware page's view model. BuildSensorStatus turns a SensorSnapshot of five
 * readings, a board-or-battery mode and warning thresholds into gauges, hot parts and a status
 * line. CategoryTemperature picks the heading temperature for a category from the same snapshot
 * and thresholds. FeatureChecks and DetectionDateText read the stored feature record and the
 * detection date, and SummarySearchTerms cleans summary values into search terms. Only the fixture
 * tests need stores, bound to their own message loop.
 */
#include "hardware/HardwarePageModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/RecordBytes.h"

namespace tessel {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

// The warning thresholds a fresh settings file holds.
constexpr SensorThresholds kThresholds{80, 85, 55, 75};

// Readings go in SensorIndex order: CPU, graphics, disk, board or battery, fan. cpuUsage and
// memoryLoad keep SensorSnapshot's defaults, and tests set them when the status text depends on
// them.
SensorSnapshot SnapshotOf(const std::array<std::int32_t, SensorIndex::Count>& values, BoardOrBatteryMode mode,
                          const SensorThresholds& thresholds = kThresholds) {
    SensorSnapshot snapshot;
    snapshot.values = values;
    snapshot.boardOrBatteryMode = mode;
    snapshot.thresholds = thresholds;
    return snapshot;
}

class HardwarePageModel : public ::testing::Test {
protected:
    platform::MessageLoop m_loop;
    // Declared after m_loop so the loop exists when the stores are built from it.
    HardwareStores m_stores{m_loop};
};

TEST(HardwarePageGauges, ShowValuesFailuresAndHotParts) {
    SensorSnapshot snapshot = SnapshotOf({0, 1, 70, 50, -1}, BoardOrBatteryMode::Board);
    snapshot.cpuUsage = 12;
    snapshot.memoryLoad = 0;
    SensorStatusView view = BuildSensorStatus(snapshot);
    // A CPU reading of 0 counts as a failed read: the gauge says so and is hidden, while a reading
    // of 1 is shown as a value.
    EXPECT_EQ(view.gauges[0]->label, "检测失败");
    EXPECT_EQ(view.gauges[0]->state, GaugeState::Failed);
    EXPECT_FALSE(view.gauges[0]->visible);
    EXPECT_EQ(view.gauges[1]->label, "1 ℃");
    EXPECT_EQ(view.gauges[2]->state, GaugeState::Warning) << "70 is above the disk threshold of 55";
    EXPECT_EQ(view.gauges[2]->colour, kGaugeWarningColour);
    EXPECT_EQ(view.gauges[3]->caption, "主板温度");
    EXPECT_EQ(view.gauges[4]->state, GaugeState::Failed) << "-1: no fan sensor";
    ASSERT_EQ(view.hotParts.size(), 1u);
    EXPECT_EQ(view.hotParts[0].sensor, WarningSensor::Disk);
    EXPECT_EQ(view.hotParts[0].name, "硬盘");
    EXPECT_EQ(view.hotParts[0].value, 70);
    // Only readings above 0 join the status line, separated by \r, so the CPU at 0 and the memory
    // load of 0 are left out.
    EXPECT_EQ(view.statusText, "显卡温度: 1 ℃\r主硬盘温度: 70 ℃\r主板温度: 50 ℃\rCPU使用: 12%");

    // Battery mode: its own caption, no threshold; a fan of -2 leaves the gauge as it was.
    snapshot = SnapshotOf({45, 0, 0, 99, -2}, BoardOrBatteryMode::Battery);
    snapshot.cpuUsage = 12;
    snapshot.memoryLoad = 40;
    view = BuildSensorStatus(snapshot);
    EXPECT_EQ(view.gauges[3]->caption, "电池温度");
    EXPECT_EQ(view.gauges[3]->state, GaugeState::Normal);
    EXPECT_FALSE(view.gauges[4].has_value());
    EXPECT_TRUE(view.hotParts.empty());
    // In battery mode the shared value appears under the battery caption. Graphics and disk at 0
    // are left out, and the memory load of 40 is now shown.
    EXPECT_EQ(view.statusText, "CPU温度: 45 ℃\r电池温度: 99 ℃\rCPU使用: 12%\r内存使用: 40%");
}

// A part is hot only with a value above 0, a threshold above 0 and the value above the threshold;
// the board never while the shared value holds the battery's. The gauges, the hot parts and the
// heading colour all judge alike, by the snapshot's own thresholds.
TEST(HardwarePageGauges, HotOnlyAboveAThresholdThatIsSet) {
    struct Case {
        const char* what;
        std::array<std::int32_t, SensorIndex::Count> values;
        BoardOrBatteryMode mode;
        SensorThresholds thresholds;
        std::vector<WarningSensor> hot;
    };
    // Traces: values equal to the thresholds are not above them. CPU 200 over a threshold of 0 and
    // graphics over -5 stay normal. With the snapshot's lower thresholds, CPU 50 > 45 and board 40
    // > 35 are hot, while graphics 40 and disk 30 are not. In battery mode board 99 is not judged,
    // and the last case has no reading above 0.
    const Case cases[] = {
        {"at the thresholds", {80, 85, 55, 75, 900}, BoardOrBatteryMode::Board, kThresholds, {}},
        {"one above each",
         {81, 86, 56, 76, 900},
         BoardOrBatteryMode::Board,
         kThresholds,
         {WarningSensor::Cpu, WarningSensor::Graphics, WarningSensor::Disk, WarningSensor::Board}},
        {"no threshold: 0 or below",
         {200, 200, 56, 76, 900},
         BoardOrBatteryMode::Board,
         {0, -5, 55, 75},
         {WarningSensor::Disk, WarningSensor::Board}},
        {"lower thresholds of the snapshot",
         {50, 40, 30, 40, 900},
         BoardOrBatteryMode::Board,
         {45, 45, 45, 35},
         {WarningSensor::Cpu, WarningSensor::Board}},
        {"battery mode", {40, 40, 40, 99, 900}, BoardOrBatteryMode::Battery, kThresholds, {}},
        {"no value", {0, -1, 0, 0, 900}, BoardOrBatteryMode::Board, {-1, -5, -1, -1}, {}},
    };
    for (const Case& c : cases) {
        const SensorSnapshot snapshot = SnapshotOf(c.values, c.mode, c.thresholds);
        const SensorStatusView view = BuildSensorStatus(snapshot);
        const auto expectedHot = [&c](WarningSensor sensor) { return std::ranges::find(c.hot, sensor) != c.hot.end(); };
        std::vector<WarningSensor> hot;
        for (const HotPart& part : view.hotParts) {
            hot.push_back(part.sensor);
            EXPECT_EQ(part.value, snapshot.Value(part.sensor)) << c.what;
        }
        EXPECT_EQ(hot, c.hot) << c.what;
        for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
            const auto sensor = static_cast<WarningSensor>(i);
            // The first kWarningSensorCount gauges line up with WarningSensor by index; each must
            // be in Warning exactly when its sensor is hot.
            EXPECT_EQ(view.gauges[i]->state == GaugeState::Warning, expectedHot(sensor)) << c.what << " " << i;
        }
        // CategoryTemperature gives nothing for a CPU reading below 1, so the else branch only
        // confirms that. Otherwise the heading colour must match the hot verdict.
        if (const auto cpu = CategoryTemperature(Category::Processor, snapshot)) {
            EXPECT_EQ(cpu->colour, expectedHot(WarningSensor::Cpu) ? kHeadingHotColour : kHeadingNormalColour)
                << c.what;
        } else {
            EXPECT_LT(c.values[SensorIndex::CpuTemperature], 1) << c.what;
        }
    }
}

TEST(HardwarePageHeading, TemperatureFollowsTheCategoryAndTheMode) {
    SensorSnapshot snapshot = SnapshotOf({90, 0, 40, 30, 1000}, BoardOrBatteryMode::Battery);
    // In battery mode the board heading is hidden and the battery heading shows the shared value;
    // CPU 90 is above its threshold of 80 and so hot.
    const auto cpu = CategoryTemperature(Category::Processor, snapshot);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->text, "90 ℃");
    EXPECT_EQ(cpu->colour, kHeadingHotColour);
    EXPECT_FALSE(CategoryTemperature(Category::Graphics, snapshot)) << "below 1: hidden";
    EXPECT_FALSE(CategoryTemperature(Category::Board, snapshot)) << "board only in mode 1";
    EXPECT_EQ(CategoryTemperature(Category::Battery, snapshot)->text, "30 ℃");
    EXPECT_FALSE(CategoryTemperature(Category::Memory, snapshot));
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Board;
    EXPECT_EQ(CategoryTemperature(Category::Board, snapshot)->colour, kHeadingNormalColour);
    EXPECT_FALSE(CategoryTemperature(Category::Battery, snapshot));
    snapshot.values[SensorIndex::BoardOrBattery] = 76;
    // 76 in board mode is above the board threshold of 75.
    EXPECT_EQ(CategoryTemperature(Category::Board, snapshot)->colour, kHeadingHotColour);
}

TEST_F(HardwarePageModel, FeatureChecksAndDateLine) {
    TFeatureParams features{};
    features.graphicsConfiguration = 1;  // integrated graphics only
    features.bluetooth = 1;
    ASSERT_EQ(test::StoreRecord(m_stores, RecordType::Features, features), StoreOutcome::Accepted);
    // With integrated graphics only, the discrete-graphics check carries the cross mark and is
    // disabled. A bluetooth value of 1 gives a ticked, enabled check.
    const auto checks = FeatureChecks(m_stores);
    EXPECT_EQ(checks[0].text, "Ⅹ 独立显卡");
    EXPECT_FALSE(checks[0].enabled);
    EXPECT_EQ(checks[2].text, "√ 蓝牙");
    EXPECT_TRUE(checks[2].enabled);

    const year_month_day today{year{2026}, month{12}, day{13}};
    EXPECT_EQ(DetectionDateText(year_month_day{year{2026}, month{3}, day{5}}, today), "2026年3月5日");
    // The second detection date is not shown; today's date is given instead.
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
    // Cleaning strips trademark marks and the clock after "@", the bracketed chipset, capacity and
    // interface text, and the laptop suffix. It also splits bracketed memory makers on " / ". An
    // unknown or generic model and the network adapter value give no terms.
    for (const auto& c : cases) EXPECT_EQ(SummarySearchTerms(c.label, c.value), c.terms) << c.value;
}

}  // namespace
}  // namespace tessel
