#pragma once
// The temperature chart over the longer ranges the history keeps: which ranges the page offers,
// how the history's points land on the same 491 × 208 picture as the five-minute chart, and what
// the expanded legend says for the range. The five-minute range stays the live chart itself.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/HistoryStore.h"
#include "monitor/TemperatureChart.h"

namespace tessel {

enum class ChartRange : std::uint8_t { FiveMinutes = 0, Hour = 1, Day = 2, Week = 3, Month = 4 };

struct ChartRangeInfo {
    ChartRange range;
    std::string_view caption;  ///< "5分钟", "1小时", "24小时", "7天", "30天"
    std::int64_t spanMs;
    /// The history is read in buckets this long: about one per pixel column of the plot.
    std::int64_t bucketMs;
};

std::span<const ChartRangeInfo> ChartRanges();
const ChartRangeInfo& RangeInfo(ChartRange range);

/// The history's sensor for a series (board and battery each their own).
HistorySensor HistorySensorOf(ChartSeries series);

/// A series' points of the range [nowMs − span, nowMs] as lines: x = 485 − R((now − t) / span ×
/// 479), y as the live chart places values. Where the history has a gap of more than three
/// buckets and two minutes (the program was not running) the line breaks: each piece is a line of
/// its own.
std::vector<ChartLine> RangeChartLines(ChartSeries series, std::span<const HistoryPoint> points, std::int64_t nowMs,
                                       std::int64_t spanMs, std::int64_t bucketMs);

/// The expanded legend's row of a series for the range: "最高:96℃", "最低:40℃", "平均:61℃"
/// (rounded), or "--" without values.
LegendRow RangeLegendRow(ChartSeries series, const std::optional<HistoryStats>& stats);

/// The column header of a series in an exported file: "CPU温度(℃)", "CPU风扇(转/分)".
std::string ExportHeaderOf(ChartSeries series);

}  // namespace tessel
