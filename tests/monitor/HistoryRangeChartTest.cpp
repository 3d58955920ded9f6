#include "monitor/HistoryRangeChart.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kHour = 3'600'000;

HistoryPoint At(std::int64_t timeMs, double average) {
    return {timeMs, average, average, average};
}

TEST(HistoryRangeChart, PointsSpanThePlotByTheirAgeAndBreakAtGaps) {
    // An hour in 10-second buckets: now at the right edge, an hour ago at the left, 30 minutes
    // ago in the middle; a point from the future or before the range is left out; 60 ℃ stands
    // where the live chart puts it.
    const std::vector<HistoryPoint> points = {
        At(kNow - kHour - 10'000, 50),
        At(kNow - kHour, 60),
        At(kNow - kHour + 10'000, 60),
        At(kNow - kHour / 2, 60),
        At(kNow - kHour / 2 + 10'000, 60),
        At(kNow, 60),
        At(kNow + 10'000, 60),
    };
    const auto lines = RangeChartLines(ChartSeries::Cpu, points, kNow, kHour, 10'000);
    ASSERT_EQ(lines.size(), 3u) << "two gaps of more than three buckets";
    EXPECT_EQ(lines[0].points.front().x, 6);
    EXPECT_EQ(lines[0].points.front().y, ChartPointOf(0, 60, StyleOf(ChartSeries::Cpu).limit, 0).y);
    EXPECT_EQ(lines[1].points.front().x, 245);
    EXPECT_EQ(lines[2].points.size(), 1u);
    EXPECT_EQ(lines[2].points.front().x, 485);
    EXPECT_EQ(lines[0].colour, StyleOf(ChartSeries::Cpu).colour);
}

TEST(HistoryRangeChart, ValuesAtTheFloorAreNotDrawnButAStoppedFanIs) {
    const std::vector<HistoryPoint> points = {At(kNow - 20'000, 0), At(kNow - 10'000, 0), At(kNow, 0)};
    EXPECT_TRUE(RangeChartLines(ChartSeries::Disk, points, kNow, kHour, 10'000).empty());
    const auto fan = RangeChartLines(ChartSeries::Fan, points, kNow, kHour, 10'000);
    ASSERT_EQ(fan.size(), 1u);
    EXPECT_EQ(fan[0].points.size(), 3u);
}

TEST(HistoryRangeChart, LegendAndExportTexts) {
    const LegendRow row = RangeLegendRow(ChartSeries::Cpu, HistoryStats{41.4, 60.5, 95.6, 720});
    EXPECT_EQ(row.caption, "CPU温度:");
    EXPECT_EQ(row.maximum, "最高:96℃");
    EXPECT_EQ(row.minimum, "最低:41℃");
    EXPECT_EQ(row.average, "平均:61℃");
    const LegendRow empty = RangeLegendRow(ChartSeries::Fan, std::nullopt);
    EXPECT_EQ(empty.maximum, "最高:--");
    EXPECT_EQ(ExportHeaderOf(ChartSeries::Disk), "硬盘温度(℃)");
    EXPECT_EQ(ExportHeaderOf(ChartSeries::Fan), "风扇转速(转/分)");
    // The ranges the chooser offers, each read in about one bucket per pixel column.
    for (const ChartRangeInfo& info : ChartRanges()) {
        EXPECT_EQ(&RangeInfo(info.range), &info);
        EXPECT_LE(info.spanMs / info.bucketMs, 480) << info.caption;
    }
}

}  // namespace
}  // namespace tessel
