/*
 * Lays out the history's ranges and turns stored points and stats into chart lines, legend figures
 * and export headers. The caller reads history with a range's spanMs and bucketMs from RangeInfo
 * and passes the same span and bucket into RangeChartLines. The stats go to RangeLegendRow. Lines
 * share the live chart's styles and vertical placement.
 */
#include "monitor/HistoryRangeChart.h"

#include <algorithm>
#include <cmath>

namespace tessel {
namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// The plot spans 479 pixels leftwards from x = 485, as the 61 live samples do.
constexpr double kPlotWidth = 479;
constexpr int kRightEdge = 485;
// A gap longer than this many buckets, and than two minutes, breaks the line.
constexpr std::int64_t kGapBuckets = 3;
constexpr std::int64_t kShortestGapMs = 2 * kMinute;

// RangeInfo indexes this array by ChartRange value, so the entries must stay in enum order.
// Buckets give roughly one per column: 86'400'000 / 180'000 = 480 for a day, 360 for an hour or a
// month.
constexpr ChartRangeInfo kRanges[] = {
    {ChartRange::FiveMinutes, "5分钟", 5 * kMinute, 5'000}, {ChartRange::Hour, "1小时", kHour, 10'000},
    {ChartRange::Day, "24小时", kDay, 3 * kMinute},         {ChartRange::Week, "7天", 7 * kDay, 21 * kMinute},
    {ChartRange::Month, "30天", 30 * kDay, 2 * kHour},  // whole hours: read from the hour rows
};

std::string_view UnitOf(ChartSeries series) {
    // Every unit other than Celsius is shown as revolutions a minute.
    return SensorOf(series).unit == SensorUnit::Celsius ? "℃" : "转/分";
}

std::string Figure(std::string_view label, std::optional<double> value, std::string_view unit) {
    // Without a value the figure is the label plus "--", with no unit.
    if (!value) return std::string(label) + "--";
    return std::string(label) + std::to_string(std::lround(*value)) + std::string(unit);
}

}  // namespace

std::span<const ChartRangeInfo> ChartRanges() {
    return kRanges;
}

const ChartRangeInfo& RangeInfo(ChartRange range) {
    return kRanges[static_cast<std::size_t>(range)];
}

HistorySensor HistorySensorOf(ChartSeries series) {
    switch (series) {
        case ChartSeries::Cpu:
            return HistorySensor::Cpu;
        case ChartSeries::Graphics:
            return HistorySensor::Graphics;
        case ChartSeries::Disk:
            return HistorySensor::Disk;
        case ChartSeries::Board:
            return HistorySensor::Board;
        case ChartSeries::Battery:
            return HistorySensor::Battery;
        case ChartSeries::Fan:
            return HistorySensor::Fan;
    }
    // Reached only for a value outside the listed enumerators.
    return HistorySensor::Cpu;
}

std::vector<ChartLine> RangeChartLines(ChartSeries series, std::span<const HistoryPoint> points, std::int64_t nowMs,
                                       std::int64_t spanMs, std::int64_t bucketMs) {
    std::vector<ChartLine> lines;
    // A zero or negative span gives no lines, which also keeps the division below from dividing by
    // zero.
    if (spanMs <= 0) return lines;
    const ChartSeriesStyle& style = StyleOf(series);
    std::optional<std::int64_t> previous;
    for (const HistoryPoint& point : points) {
        const std::int64_t age = nowMs - point.timeMs;
        // Both ends are inclusive: a point exactly spanMs old still lands at the left edge.
        if (age < 0 || age > spanMs) continue;
        const auto value = static_cast<std::int32_t>(std::lround(point.average));
        // Points at or below the floor are skipped without updating previous, so they widen the
        // next gap instead of bridging it.
        if (value <= style.floor) continue;
        // The gap is the larger of three buckets and two minutes: 9 minutes for the day's 3-minute
        // buckets, but 2 minutes for the hour's 10-second ones. The test assumes points come in
        // time order.
        const bool gap = previous && point.timeMs - *previous > std::max(kGapBuckets * bucketMs, kShortestGapMs);
        if (lines.empty() || gap) lines.push_back({series, style.colour, {}});
        previous = point.timeMs;
        // Only y is taken from ChartPointOf; x is replaced from the point's age.
        ChartPoint placed = ChartPointOf(0, value, style.limit, style.floor);
        // Age 0 lands at 485 and a full span at 6; half the span gives 485 − lround(239.5) = 245.
        placed.x = kRightEdge -
                   static_cast<int>(std::lround(static_cast<double>(age) / static_cast<double>(spanMs) * kPlotWidth));
        lines.back().points.push_back(placed);
    }
    return lines;
}

LegendRow RangeLegendRow(ChartSeries series, const std::optional<HistoryStats>& stats) {
    const ChartSeriesStyle& style = StyleOf(series);
    const SensorDescriptor& sensor = SensorOf(series);
    const std::string_view unit = UnitOf(series);
    // Stats with a count of 0 show as "--", like no stats.
    const bool known = stats && stats->count > 0;
    return {
        .series = series,
        .caption = std::string(sensor.caption) + ":",
        .picture = std::string(style.picture),
        .unit = std::string(unit),
        .maximum = Figure("最高:", known ? std::optional(stats->maximum) : std::nullopt, unit),
        .minimum = Figure("最低:", known ? std::optional(stats->minimum) : std::nullopt, unit),
        .average = Figure("平均:", known ? std::optional(stats->average) : std::nullopt, unit),
    };
}

std::string ExportHeaderOf(ChartSeries series) {
    return std::string(SensorOf(series).caption) + "(" + std::string(UnitOf(series)) + ")";
}

}  // namespace tessel
