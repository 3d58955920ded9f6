#include "monitor/TemperatureChart.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using Values = std::array<std::int32_t, SensorIndex::Count>;

std::deque<SensorHistorySample> History(std::size_t count, const SensorHistorySample& sample) {
    return {count, sample};
}

const ChartLine* LineOf(const std::vector<ChartLine>& lines, ChartSeries series) {
    for (const ChartLine& line : lines) {
        if (line.series == series) return &line;
    }
    return nullptr;
}

TEST(TemperatureChart, PointsSpanTheFiveMinutesAndClampAtTheTop) {
    struct Case {
        std::size_t index;
        std::int32_t value;
        std::int32_t limit;
        std::int32_t floor;
        ChartPoint point;
    };
    const Case cases[] = {
        {0, 0, 120, 0, {485, 202}},
        {60, 45, 120, 0, {6, 127}},    // 60 × 7.983333 in single precision rounds to 479
        {30, 60, 120, 0, {245, 102}},  // 239.5 rounds up
        {1, 150, 120, 0, {477, 2}},    // clamped to 120
        {2, 120, 120, 0, {469, 2}},
        {0, 0, 15000, -1, {485, 202}},    // a fan at rest sits on the bottom line
        {0, 20000, 15000, -1, {485, 2}},  // 15000 × 200 / 15001 = 199.987 rounds to 200
        {3, 7500, 15000, -1, {461, 102}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChartPointOf(c.index, c.value, c.limit, c.floor), c.point) << c.index << " " << c.value;
    }
}

TEST(TemperatureChart, LinesStartOnePixelLeftAndSkipValuesAtTheFloor) {
    SensorHistorySample steady;
    steady.cpuTemperature = 50;
    steady.cpuFan = 1000;
    std::deque<SensorHistorySample> history = History(61, steady);
    history[1].cpuTemperature = 0;  // a temperature of 0 is no reading
    history[2].cpuFan = -1;         // no fan reading
    history[3].cpuFan = 0;          // a fan at rest is drawn
    const Values values{50, 0, 0, 0, 1000};
    const auto lines = ComputeChartLines(history, values, BoardOrBatteryMode::Board);
    ASSERT_EQ(lines.size(), 2U);

    const ChartLine* cpu = LineOf(lines, ChartSeries::Cpu);
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->colour, 1844415U);
    ASSERT_EQ(cpu->points.size(), 60U);
    EXPECT_EQ(cpu->points[0], (ChartPoint{484, 119}));    // one pixel left of (485, 119)
    EXPECT_EQ(cpu->points[1], (ChartPoint{469, 119}));    // index 2: sample 1 skipped, no gap
    EXPECT_EQ(cpu->points.back(), (ChartPoint{6, 119}));  // the oldest of 61

    const ChartLine* fan = LineOf(lines, ChartSeries::Fan);
    ASSERT_NE(fan, nullptr);
    ASSERT_EQ(fan->points.size(), 60U);
    EXPECT_EQ(fan->points[2], (ChartPoint{461, 202}));  // index 3, value 0
}

TEST(TemperatureChart, SeriesFollowTheCurrentValuesAndTheBoardOrBatteryMode) {
    struct Case {
        Values values;
        BoardOrBatteryMode mode;
        std::vector<ChartSeries> series;
    };
    const Case cases[] = {
        {{45, 50, 38, 40, 1200},
         BoardOrBatteryMode::Board,
         {ChartSeries::Cpu, ChartSeries::Graphics, ChartSeries::Disk, ChartSeries::Board, ChartSeries::Fan}},
        {{45, 0, 0, 33, -1}, BoardOrBatteryMode::Battery, {ChartSeries::Cpu, ChartSeries::Battery}},
        {{0, -1, 0, 0, 0}, BoardOrBatteryMode::Board, {ChartSeries::Fan}},
        {{0, 0, 0, 0, -1}, BoardOrBatteryMode::NoSample, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AvailableSeries(c.values, c.mode), c.series);

    // The battery line reads the battery field, not the board's.
    SensorHistorySample sample;
    sample.boardTemperature = 90;
    sample.batteryTemperature = 30;
    const auto lines = ComputeChartLines(History(2, sample), {0, 0, 0, 30, -1}, BoardOrBatteryMode::Battery);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].series, ChartSeries::Battery);
    EXPECT_EQ(lines[0].points[0], (ChartPoint{484, 152}));
}

TEST(TemperatureChart, EmptyHistoryDrawsNothing) {
    EXPECT_TRUE(ComputeChartLines({}, {50, 50, 50, 50, 1000}, BoardOrBatteryMode::Board).empty());
    SensorSnapshot snapshot;
    snapshot.values = {50, 50, 50, 50, 1000};
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Board;
    EXPECT_TRUE(ComputeChartLines(snapshot).empty());
}

// A snapshot is drawn from its own history, values and mode: the shared fourth value is the
// board's line or the battery's as the snapshot says.
TEST(TemperatureChart, SnapshotLinesFollowItsMode) {
    SensorHistorySample sample;
    sample.boardTemperature = 90;
    sample.batteryTemperature = 30;
    SensorSnapshot snapshot;
    snapshot.history = History(2, sample);
    snapshot.values = {0, 0, 0, 90, -1};
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Board;
    auto lines = ComputeChartLines(snapshot);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].series, ChartSeries::Board);
    EXPECT_EQ(lines[0].points, (std::vector<ChartPoint>{{484, 52}, {477, 52}}));

    snapshot.values = {0, 0, 0, 30, -1};
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Battery;
    lines = ComputeChartLines(snapshot);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].series, ChartSeries::Battery);
    EXPECT_EQ(lines[0].points, (std::vector<ChartPoint>{{484, 152}, {477, 152}}));
}

// Sensors with statistics of a run: CPU, disk, board and fan read; graphics has none.
SensorSnapshot LegendSnapshot() {
    SensorSnapshot snapshot;
    snapshot.values = {31, 0, 40, 35, 1500};
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Board;
    snapshot.stats[0] = {.sum = 30 + 31 + 31, .count = 3, .maximum = 31, .minimum = 30};
    snapshot.stats[2] = {.sum = 81, .count = 2, .maximum = 41, .minimum = 40};  // 40.5 rounds up
    snapshot.stats[3] = {.sum = 70, .count = 2, .maximum = 36, .minimum = 34};
    snapshot.stats[4] = {.sum = 3000, .count = 2, .maximum = 1600, .minimum = 1400};
    return snapshot;
}

TEST(TemperatureLegend, RowsCarryTheRunStatisticsOfTheirSeries) {
    SensorSnapshot snapshot = LegendSnapshot();
    const auto rows = BuildLegendRows(snapshot);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0].caption, "CPU温度:");
    EXPECT_EQ(rows[0].picture, "TEMPERATURE_LEGEND_CPU");
    EXPECT_EQ(rows[0].maximum, "最高:31℃");
    EXPECT_EQ(rows[0].minimum, "最低:30℃");
    EXPECT_EQ(rows[0].average, "平均:31℃");
    EXPECT_EQ(rows[1].series, ChartSeries::Disk);
    EXPECT_EQ(rows[1].average, "平均:41℃");
    EXPECT_EQ(rows[2].caption, "主板温度:");
    EXPECT_EQ(rows[2].average, "平均:35℃");
    EXPECT_EQ(rows[3].caption, "风扇转速:");
    EXPECT_EQ(rows[3].picture, "TEMPERATURE_LEGEND_FAN");
    EXPECT_EQ(rows[3].maximum, "最高:1600转/分");

    // In battery mode the fourth row is the battery's, with the board's statistics slot.
    snapshot.boardOrBatteryMode = BoardOrBatteryMode::Battery;
    const auto batteryRows = BuildLegendRows(snapshot);
    ASSERT_EQ(batteryRows.size(), 4U);
    EXPECT_EQ(batteryRows[2].caption, "电池温度:");
    EXPECT_EQ(batteryRows[2].picture, "TEMPERATURE_LEGEND_MOTHERBOARD");
    EXPECT_EQ(batteryRows[2].maximum, "最高:36℃");
}

// The page keeps its rows while the sensors settle: the rows it asks for come back in its order,
// with the numbers of this snapshot, even for a series without a current value.
TEST(TemperatureLegend, RowsOfChosenSeriesTakeTheSnapshotsNumbers) {
    SensorSnapshot snapshot = LegendSnapshot();
    const ChartSeries chosen[] = {ChartSeries::Fan, ChartSeries::Graphics, ChartSeries::Cpu};
    auto rows = LegendRowsOf(snapshot, chosen);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].series, ChartSeries::Fan);
    EXPECT_EQ(rows[0].minimum, "最低:1400转/分");
    EXPECT_EQ(rows[1].series, ChartSeries::Graphics);
    EXPECT_EQ(rows[1].average, "平均:0℃") << "no values yet";
    EXPECT_EQ(rows[2].maximum, "最高:31℃");

    snapshot.stats[0] = {.sum = 92 + 60, .count = 4, .maximum = 60, .minimum = 30};
    rows = LegendRowsOf(snapshot, chosen);
    EXPECT_EQ(rows[2].maximum, "最高:60℃");
    EXPECT_EQ(rows[2].average, "平均:38℃");
}

TEST(TemperatureLegendAverage, RoundsToTheNearestAndIsZeroWithoutValues) {
    EXPECT_EQ(StatisticsAverage({.sum = 92, .count = 3}), 31);
    EXPECT_EQ(StatisticsAverage({.sum = 91, .count = 3}), 30);
    EXPECT_EQ(StatisticsAverage({.sum = 0, .count = 0}), 0);
}

}  // namespace
}  // namespace tessel
