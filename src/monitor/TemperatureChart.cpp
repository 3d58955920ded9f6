/*
 * Lays out the temperature and fan history chart and its legend. AvailableSeries keeps the series
 * whose current value is measured. ComputeChartLines maps each history sample of those series to a
 * pixel point through ChartPointOf. LegendRowsOf builds a caption and maximum, minimum and average
 * labels per series from the snapshot's statistics. Series styles sit in kSeries and sensor
 * descriptors in SensorDescriptors, both indexed by the ChartSeries value.
 */
#include "monitor/TemperatureChart.h"

#include <algorithm>
#include <cmath>

namespace tessel {
namespace {

// Temperatures are plotted on a scale up to 120 and fan speed on one up to 15000; larger values
// are cut to the top edge.
constexpr std::int32_t kTemperatureLimit = 120;
constexpr std::int32_t kFanLimit = 15000;

// One history interval in pixels: the single-precision value nearest 479 / 60.
constexpr float kSampleSpacing = 7.983333F;
constexpr int kRightEdge = 485;
constexpr int kBottomEdge = 202;
constexpr float kPlotHeight = 200.0F;

// StyleOf indexes this array by the ChartSeries value, so its order must follow the enum. Board
// and battery share a colour and legend picture. The fan's floor of -1 lets a reading of 0 be
// plotted.
constexpr std::array<ChartSeriesStyle, kChartSeriesCount> kSeries{{
    {ChartSeries::Cpu, 1844415, "TEMPERATURE_LEGEND_CPU", kTemperatureLimit, 0},
    {ChartSeries::Graphics, 11882950, "TEMPERATURE_LEGEND_GPU", kTemperatureLimit, 0},
    {ChartSeries::Disk, 13333556, "TEMPERATURE_LEGEND_HARDDISK", kTemperatureLimit, 0},
    {ChartSeries::Board, 4101924, "TEMPERATURE_LEGEND_MOTHERBOARD", kTemperatureLimit, 0},
    {ChartSeries::Battery, 4101924, "TEMPERATURE_LEGEND_MOTHERBOARD", kTemperatureLimit, 0},
    {ChartSeries::Fan, 1481163, "TEMPERATURE_LEGEND_FAN", kFanLimit, -1},
}};

int RoundToInt(float value) {
    return static_cast<int>(std::lround(value));
}

std::string Labelled(std::string_view label, std::int32_t value, std::string_view unit) {
    std::string text(label);
    text += std::to_string(value);
    text += unit;
    return text;
}

}  // namespace

std::span<const ChartSeriesStyle, kChartSeriesCount> AllChartSeries() {
    return kSeries;
}

const SensorDescriptor& SensorOf(ChartSeries series) {
    return SensorDescriptors()[static_cast<std::size_t>(series)];
}

const ChartSeriesStyle& StyleOf(ChartSeries series) {
    return kSeries[static_cast<std::size_t>(series)];
}

std::vector<ChartSeries> AvailableSeries(const std::array<std::int32_t, SensorIndex::Count>& values,
                                         BoardOrBatteryMode mode) {
    std::vector<ChartSeries> series;
    if (values[SensorIndex::CpuTemperature] > 0) series.push_back(ChartSeries::Cpu);
    if (values[SensorIndex::GraphicsTemperature] > 0) series.push_back(ChartSeries::Graphics);
    if (values[SensorIndex::DiskTemperature] > 0) series.push_back(ChartSeries::Disk);
    if (values[SensorIndex::BoardOrBattery] > 0) {
        series.push_back(mode == BoardOrBatteryMode::Battery ? ChartSeries::Battery : ChartSeries::Board);
    }
    // A fan value of 0 counts as measured; only negative values are left out, unlike the
    // temperatures, which need more than 0.
    if (values[SensorIndex::CpuFan] >= 0) series.push_back(ChartSeries::Fan);
    return series;
}

ChartPoint ChartPointOf(std::size_t index, std::int32_t value, std::int32_t limit, std::int32_t floor) {
    // Index 0 sits at the right edge, and each later index sits one spacing further left: index 60
    // gives 60 × 7.983333 ≈ 479, so x = 485 − 479 = 6.
    const float step = static_cast<float>(index) * kSampleSpacing;
    const auto clamped = static_cast<float>(std::min(limit, value));
    // The height scales by limit − floor. 60 ℃ with limit 120 and floor 0 gives 100 px, so y =
    // 102. For the fan the divisor is 15001, so 15000 rpm gives 199.99 → 200 and y = 2.
    const float height = clamped * kPlotHeight / static_cast<float>(limit - floor);
    return {kRightEdge - RoundToInt(step), kBottomEdge - RoundToInt(height)};
}

std::int32_t SampleValue(const SensorHistorySample& sample, ChartSeries series) {
    switch (series) {
        case ChartSeries::Cpu:
            return sample.cpuTemperature;
        case ChartSeries::Graphics:
            return sample.graphicsTemperature;
        case ChartSeries::Disk:
            return sample.diskTemperature;
        case ChartSeries::Board:
            return sample.boardTemperature;
        case ChartSeries::Battery:
            return sample.batteryTemperature;
        case ChartSeries::Fan:
            return sample.cpuFan;
    }
    // Reached only for a value outside the enum, which plots as 0.
    return 0;
}

std::vector<ChartLine> ComputeChartLines(const std::deque<SensorHistorySample>& history,
                                         const std::array<std::int32_t, SensorIndex::Count>& values,
                                         BoardOrBatteryMode mode) {
    std::vector<ChartLine> lines;
    // An empty history yields no lines at all rather than one empty line per series.
    if (history.empty()) return lines;
    for (const ChartSeries series : AvailableSeries(values, mode)) {
        const ChartSeriesStyle& style = StyleOf(series);
        ChartLine line{series, style.colour, {}};
        line.points.reserve(history.size() + 1);
        for (std::size_t index = 0; index < history.size(); ++index) {
            const std::int32_t value = SampleValue(history[index], series);
            // Samples at or below the floor are skipped, but the index still advances, so later
            // points keep their own x.
            if (value <= style.floor) continue;
            ChartPoint point = ChartPointOf(index, value, style.limit, style.floor);
            // The first kept point of each line is moved one pixel left.
            if (line.points.empty()) --point.x;
            line.points.push_back(point);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<ChartLine> ComputeChartLines(const SensorSnapshot& snapshot) {
    return ComputeChartLines(snapshot.history, snapshot.values, snapshot.boardOrBatteryMode);
}

std::int32_t StatisticsAverage(const TSensorStats& stats) {
    // No samples give an average of 0 instead of dividing by zero.
    if (stats.count <= 0) return 0;
    // Rounds halves away from zero: a sum of 125 over 2 samples gives 62.5 → 63.
    return static_cast<std::int32_t>(std::llround(static_cast<double>(stats.sum) / stats.count));
}

std::vector<LegendRow> BuildLegendRows(const SensorSnapshot& snapshot) {
    return LegendRowsOf(snapshot, AvailableSeries(snapshot.values, snapshot.boardOrBatteryMode));
}

std::vector<LegendRow> LegendRowsOf(const SensorSnapshot& snapshot, std::span<const ChartSeries> seriesList) {
    std::vector<LegendRow> rows;
    for (const ChartSeries series : seriesList) {
        const ChartSeriesStyle& style = StyleOf(series);
        const SensorDescriptor& sensor = SensorOf(series);
        // Statistics are looked up by the sensor descriptor's index, not by the series value.
        const TSensorStats& stats = snapshot.stats[sensor.index];
        // Any unit other than Celsius is labelled as revolutions per minute.
        const std::string_view unit = sensor.unit == SensorUnit::Celsius ? "℃" : "转/分";
        rows.push_back({
            .series = series,
            .caption = std::string(sensor.caption) + ":",
            .picture = std::string(style.picture),
            .unit = std::string(unit),
            .maximum = Labelled("最高:", stats.maximum, unit),
            .minimum = Labelled("最低:", stats.minimum, unit),
            .average = Labelled("平均:", StatisticsAverage(stats), unit),
        });
    }
    return rows;
}

}  // namespace tessel
