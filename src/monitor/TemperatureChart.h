#pragma once
// The temperature page's chart and legend as plain data: which series are drawn, where every
// history sample lands on the 491 × 208 picture, and what the legend rows say. The page only draws
// what these functions return.
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/HardwareStores.h"

namespace tessel {

/// The chart picture's size.
inline constexpr int kChartWidth = 491;
inline constexpr int kChartHeight = 208;

/// The chart's series, in drawing order. Board and battery share one value and are never both
/// drawn: the battery series stands in for the board in battery mode.
enum class ChartSeries : std::uint8_t { Cpu = 0, Graphics = 1, Disk = 2, Board = 3, Battery = 4, Fan = 5 };
inline constexpr std::size_t kChartSeriesCount = 6;

/// How a series is drawn; what it shows (its caption, unit and value) is its sensor's, the
/// sensor table's entry of the same position (CPU, graphics, disk, board, battery, fan).
struct ChartSeriesStyle {
    ChartSeries series;
    std::uint32_t colour;      ///< Windows colour (0x00BBGGRR) of the line
    std::string_view picture;  ///< the legend picture's resource name
    std::int32_t limit;        ///< values above are drawn at the top
    std::int32_t floor;        ///< values at or below are not drawn
};

/// The sensor a series shows.
const SensorDescriptor& SensorOf(ChartSeries series);

/// The six series with their colours, legend pictures and scales.
std::span<const ChartSeriesStyle, kChartSeriesCount> AllChartSeries();
const ChartSeriesStyle& StyleOf(ChartSeries series);

/// The series that have a current value: CPU, graphics and disk above 0; battery (in battery
/// mode) or board (otherwise) when the shared fourth value is above 0; the fan at 0 or more.
std::vector<ChartSeries> AvailableSeries(const std::array<std::int32_t, SensorIndex::Count>& values,
                                         BoardOrBatteryMode mode);

struct ChartPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ChartPoint&) const = default;
};

/// Where a history sample lands: x = 485 − R(index × 7.983333), y = 202 − R(min(limit, value) ×
/// 200 / (limit − floor)), computed in single precision as the chart always was, so the 61 samples
/// span exactly 479 pixels.
ChartPoint ChartPointOf(std::size_t index, std::int32_t value, std::int32_t limit, std::int32_t floor);

/// One series as a polyline: the first drawn sample starts one pixel left of its point, every later
/// drawn sample continues the line; samples at or below the floor are skipped without breaking it.
struct ChartLine {
    ChartSeries series = ChartSeries::Cpu;
    std::uint32_t colour = 0;
    std::vector<ChartPoint> points;
};

/// The value of a series in a history sample.
std::int32_t SampleValue(const SensorHistorySample& sample, ChartSeries series);

/// The lines of every available series over the history (newest first). Nothing for an empty
/// history.
std::vector<ChartLine> ComputeChartLines(const std::deque<SensorHistorySample>& history,
                                         const std::array<std::int32_t, SensorIndex::Count>& values,
                                         BoardOrBatteryMode mode);
std::vector<ChartLine> ComputeChartLines(const SensorSnapshot& snapshot);

/// Legend geometry: collapsed rows show caption and picture, expanded ones the run's statistics.
inline constexpr int kLegendCollapsedWidth = 102;
inline constexpr int kLegendExpandedWidth = 390;
/// Legend text colour.
inline constexpr std::uint32_t kLegendTextColour = 8085073;

struct LegendRow {
    ChartSeries series = ChartSeries::Cpu;
    std::string caption;
    std::string picture;
    std::string unit;
    std::string maximum;  ///< "最高:96℃"
    std::string minimum;  ///< "最低:40℃"
    std::string average;  ///< "平均:61℃"
};

/// The run's average: the sum over the count rounded to the nearest integer; 0 without values.
std::int32_t StatisticsAverage(const TSensorStats& stats);

/// One row per available series, in drawing order.
std::vector<LegendRow> BuildLegendRows(const SensorSnapshot& snapshot);
/// The rows of the given series with the run's statistics as they are now (the page keeps its
/// rows while the sensors settle and refreshes only their numbers).
std::vector<LegendRow> LegendRowsOf(const SensorSnapshot& snapshot, std::span<const ChartSeries> series);

}  // namespace tessel
