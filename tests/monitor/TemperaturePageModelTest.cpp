/*
 * Tests the page model that turns raw sensor readings into display text, status labels, gauges and
 * panel visibility. BuildTemperatureStatus takes five values (CPU, graphics, disk, board or
 * battery, fan), a board-or-battery mode and per-sensor thresholds. It returns one formatted value
 * and one label per panel, an abnormal count, a picture name, and a sentence with its colour.
 * Separate helpers decide which panels show when the page is created and on each refresh. Others
 * size and lay out the CPU and memory load gauges.
 */
#include "monitor/TemperaturePageModel.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using Values = std::array<std::int32_t, SensorIndex::Count>;
// Thresholds in the order CPU, graphics, disk, board, as the cases bear out: 81, 86, 56 and 76
// each make exactly one of those sensors abnormal.
constexpr StatusThresholds kDefaults{80, 85, 55, 75};

// The comparison is strictly above the threshold: 80 against 80 stays normal and 81 does not.
TEST(TemperatureStatus, AThresholdIsStillNormalOneDegreeAboveIsNot) {
    const auto atThreshold = BuildTemperatureStatus({80, 40, 40, 40, 1000}, BoardOrBatteryMode::Board, kDefaults);
    EXPECT_EQ(atThreshold.labels[0], (StatusLabel{"正常", kStatusNormalColour}));
    EXPECT_EQ(atThreshold.abnormalCount, 0);
    EXPECT_EQ(atThreshold.picture, "TEMPERATURE_STATUS_NORMAL");
    EXPECT_EQ(atThreshold.sentence, "目前各硬件温度均正常，散热情况良好");
    EXPECT_EQ(atThreshold.sentenceColour, kStatusNormalColour);

    const auto above = BuildTemperatureStatus({81, 40, 40, 40, 1000}, BoardOrBatteryMode::Board, kDefaults);
    EXPECT_EQ(above.labels[0], (StatusLabel{"异常", kStatusAbnormalColour}));
    EXPECT_EQ(above.abnormalCount, 1);
    EXPECT_EQ(above.picture, "TEMPERATURE_STATUS_ABNORMAL");
    EXPECT_EQ(above.sentence, "CPU温度过高，请检查散热器或风扇是否正常！");
    EXPECT_EQ(above.sentenceColour, kStatusAbnormalColour);
}

TEST(TemperatureStatus, SentenceNamesOneSensorOrSaysThereAreSeveral) {
    struct Case {
        Values values;
        BoardOrBatteryMode mode;
        StatusThresholds thresholds;
        int abnormal;
        const char* sentence;
    };
    // With kDefaults the fourth case has CPU 96 > 80, graphics 88 > 85 and disk 62 > 55, but board
    // 55 is not above 75, so three are abnormal and the several-sensors sentence is chosen.
    const Case cases[] = {
        {{40, 86, 40, 40, -1}, BoardOrBatteryMode::Board, kDefaults, 1, "显卡温度过高，请检查散热器或风扇是否正常！"},
        {{40, 40, 56, 40, -1}, BoardOrBatteryMode::Board, kDefaults, 1, "硬盘温度过高，请检查散热器或风扇是否正常！"},
        {{40, 40, 40, 76, -1}, BoardOrBatteryMode::Board, kDefaults, 1, "主板温度过高，请检查散热器或风扇是否正常！"},
        {{96, 88, 62, 55, 2650},
         BoardOrBatteryMode::Board,
         kDefaults,
         3,
         "发现多个硬件温度过高，请检查散热器或风扇是否正常！"},
        // The battery has no warning of its own, whatever the board's threshold.
        {{40, 40, 40, 76, -1}, BoardOrBatteryMode::Battery, kDefaults, 0, "目前各硬件温度均正常，散热情况良好"},
        // A threshold below 1 is none.
        {{200, 200, 40, 40, -1}, BoardOrBatteryMode::Board, {0, -5, 55, 75}, 0, "目前各硬件温度均正常，散热情况良好"},
    };
    for (const Case& c : cases) {
        const auto status = BuildTemperatureStatus(c.values, c.mode, c.thresholds);
        // The expected sentence is streamed so a failing row can be told apart from the others.
        EXPECT_EQ(status.abnormalCount, c.abnormal) << c.sentence;
        EXPECT_EQ(status.sentence, c.sentence);
        // The battery and fan labels always read normal.
        EXPECT_EQ(status.labels[static_cast<std::size_t>(SensorPanel::Battery)].text, "正常");
        EXPECT_EQ(status.labels[static_cast<std::size_t>(SensorPanel::Fan)].text, "正常");
    }
}

// The page reads a snapshot with the snapshot's own thresholds and judges it as the warnings do:
// a label reads abnormal exactly for the sensors the snapshot finds hot.
TEST(TemperatureStatus, AgreesWithTheSnapshotsHotSensors) {
    struct Case {
        Values values;
        BoardOrBatteryMode mode;
        StatusThresholds thresholds;
    };
    // The fourth case has every threshold at or below 0, so none can make a sensor hot, and its 0
    // and -3 readings count as absent.
    const Case cases[] = {
        {{96, 88, 62, 80, 2650}, BoardOrBatteryMode::Board, kDefaults},
        {{80, 85, 55, 75, -1}, BoardOrBatteryMode::Board, kDefaults},
        {{40, 40, 40, 99, -1}, BoardOrBatteryMode::Battery, kDefaults},
        {{0, -3, 30, 1, -1}, BoardOrBatteryMode::Board, {-1, -5, 0, 0}},
        {{61, 50, 41, 36, 900}, BoardOrBatteryMode::Board, {60, 50, 40, 35}},
    };
    for (const Case& c : cases) {
        SensorSnapshot snapshot;
        snapshot.values = c.values;
        snapshot.boardOrBatteryMode = c.mode;
        snapshot.thresholds = c.thresholds;
        // The page is built from the same three fields the snapshot holds, so any disagreement
        // lies in the judging and not in the inputs.
        const auto status = BuildTemperatureStatus(snapshot.values, snapshot.boardOrBatteryMode, snapshot.thresholds);
        EXPECT_EQ(static_cast<std::size_t>(status.abnormalCount), snapshot.HotSensors().size());
        // Labels for the warning sensors share their indices with WarningSensor, which lets one
        // index serve both.
        for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
            const bool hot = snapshot.IsHot(static_cast<WarningSensor>(i));
            // An absent temperature (0 or less) has no status at all.
            const char* calm = snapshot.values[i] > 0 ? "正常" : "";
            EXPECT_EQ(status.labels[i].text, hot ? "异常" : calm) << i;
        }
    }
}

// PanelVisibility fields run CPU, graphics, disk, board, battery, fan; the fourth value feeds the
// board panel in Board mode and the battery panel in Battery mode.
TEST(SensorPanels, ShownByTheirValuesAndTheBoardOrBatteryMode) {
    using P = PanelVisibility;
    // At creation -1 hides a panel, 0 does not.
    EXPECT_EQ(InitialPanels({45, -1, 0, 40, -1}, BoardOrBatteryMode::Board),
              (P{true, false, true, true, false, false}));
    EXPECT_EQ(InitialPanels({45, 50, -1, 33, 900}, BoardOrBatteryMode::Battery),
              (P{true, true, false, false, true, true}));
    EXPECT_FALSE(AnyPanel(InitialPanels({-1, -1, -1, -1, -1}, BoardOrBatteryMode::NoSample)));

    // A refresh brings hidden panels up; the disk panel needs a value other than 0.
    const P hidden{false, false, false, false, false, false};
    // On refresh the fan's 0 brings its panel up, while the disk's 0 does not, and -1 leaves CPU
    // and board hidden.
    EXPECT_EQ(RefreshedPanels(hidden, {-1, 50, 0, -1, 0}, BoardOrBatteryMode::Board),
              (P{false, true, false, false, false, true}));
    EXPECT_EQ(RefreshedPanels(hidden, {-1, -1, 38, 30, -1}, BoardOrBatteryMode::Battery),
              (P{false, false, true, false, true, false}));
    // A shown panel stays even when its value goes.
    EXPECT_EQ(
        RefreshedPanels({true, false, false, false, false, false}, {-1, -1, 0, -1, -1}, BoardOrBatteryMode::Board),
        (P{true, false, false, false, false, false}));
}

TEST(LoadGauges, GreyRowsAndTexts) {
    // Each case gives the whole expected 20-row CPU gauge and only the grey-row count of the
    // 19-row memory gauge, whose text depends on the total passed in.
    struct Case {
        LoadGauge cpu;
        std::int32_t percent;
        int memoryGrey;
    };
    // Grey rows shrink as the load grows, and the two gauges round differently: at 50% the CPU
    // gauge has 11 grey rows and the memory gauge 10.
    const Case cases[] = {
        {{20, 20, "0%"}, 0, 19},    // 100 / 5.26 = 19, + 1
        {{20, 1, "100%"}, 100, 1},  // the top row is always grey
        {{20, 11, "50%"}, 50, 10},  // 9.5 → 10 (+1); 9.0 → 9 (+1)
        {{20, 8, "63%"}, 63, 8},    // 7.03 → 7; 6.66 → 7
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CpuLoadGauge(c.percent), c.cpu) << c.percent;
        const LoadGauge memory = MemoryLoadGauge(c.percent, 8192);
        EXPECT_EQ(memory.rows, 19);
        EXPECT_EQ(memory.greyRows, c.memoryGrey) << c.percent;
    }
}

TEST(LoadGauges, UsedMemoryInMegabytesThenGigabytes) {
    // Half of 2047 MB is 1023.5, shown truncated as 1023 MB; half of 2048 is 1024 MB, the first
    // amount shown in GB; 85% of 32768 is 27852.8 MB, which divided by 1024 is 27.2 GB.
    EXPECT_EQ(UsedMemoryText(50, 2047), "1023 MB");
    EXPECT_EQ(UsedMemoryText(50, 2048), " 1.0 GB");  // "%4.1f": padded to four characters
    EXPECT_EQ(UsedMemoryText(85, 32768), "27.2 GB");
    EXPECT_EQ(UsedMemoryText(0, 16384), "0 MB");
    EXPECT_EQ(MemoryLoadGauge(85, 32768).text, "27.2 GB");
}

TEST(LoadGauges, RowsStackBelowFourRowHeightsAndLeaveTheTextBand) {
    // Twenty rows in a box 80 wide and 190 high.
    const GaugeLayout layout = LayOutGauge(kCpuGaugeRows, 80, 190);
    ASSERT_EQ(layout.rowCount, 20);
    // 190 × 0.8181818 / 38 is about 4.09 per row, and the first row starts four of these down.
    const double rowHeight = 190 * 0.8181818 / 38;
    // Rows take the middle half of the width: 20 in from the left and 40 wide out of 80.
    EXPECT_DOUBLE_EQ(layout.rows[0].left, 20);
    EXPECT_DOUBLE_EQ(layout.rows[0].width, 40);
    EXPECT_DOUBLE_EQ(layout.rows[0].top, rowHeight * 4);
    // Consecutive rows are one unit apart, beyond a row's height.
    EXPECT_DOUBLE_EQ(layout.rows[1].top - layout.rows[0].top, rowHeight + 1);
    EXPECT_LE(layout.rows[19].top + layout.rows[19].height, layout.text.top);
    // The text band ends 2 above the box's bottom of 190.
    EXPECT_DOUBLE_EQ(layout.text.top + layout.text.height, 188);
}

TEST(TemperaturePageModel, AbsentTemperaturesSayNoSensorAndNeverAllWell) {
    const StatusThresholds thresholds{80, 85, 55, 75};
    // A machine without any temperature sensor (a virtual machine): the service reports 0.
    const auto none = BuildTemperatureStatus({0, 0, 0, 0, -1}, BoardOrBatteryMode::Board, thresholds);
    for (const auto panel : {SensorPanel::Cpu, SensorPanel::Graphics, SensorPanel::Disk, SensorPanel::Board}) {
        const auto i = static_cast<std::size_t>(panel);
        EXPECT_EQ(none.values[i], "无传感器") << i;
        EXPECT_EQ(none.labels[i].text, "") << i;
    }
    EXPECT_EQ(none.abnormalCount, 0);
    EXPECT_EQ(none.sentence, "未检测到温度传感器，无法判断散热情况");
    EXPECT_EQ(none.picture, "");
    EXPECT_EQ(none.sentenceColour, kStatusUnknownColour);

    // One sensor is enough to judge; the absent ones still say so.
    const auto one = BuildTemperatureStatus({45, 0, -1, 0, 1200}, BoardOrBatteryMode::Board, thresholds);
    EXPECT_EQ(one.values[0], "45 ℃");
    EXPECT_EQ(one.labels[0].text, "正常");
    EXPECT_EQ(one.values[1], "无传感器");
    EXPECT_EQ(one.values[static_cast<std::size_t>(SensorPanel::Fan)], "1200 转/分");
    EXPECT_EQ(one.sentence, "目前各硬件温度均正常，散热情况良好");
    EXPECT_EQ(one.picture, "TEMPERATURE_STATUS_NORMAL");

    // In battery mode the battery's temperature counts as a sensor.
    const auto battery = BuildTemperatureStatus({0, 0, 0, 33, -1}, BoardOrBatteryMode::Battery, thresholds);
    EXPECT_EQ(battery.values[static_cast<std::size_t>(SensorPanel::Battery)], "33 ℃");
    EXPECT_EQ(battery.sentence, "目前各硬件温度均正常，散热情况良好");
}

}  // namespace
}  // namespace tessel
