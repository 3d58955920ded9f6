// The temperature chart's redraw: the points of every series over a full history (61 samples) and
// the lines painted on a copy of the background, as the page does after every sensor sample.
#include <benchmark/benchmark.h>

#include "monitor/TemperatureChart.h"

#if TESSEL_BENCH_CHART_PAINT
#include <QImage>

#include "monitor/gui/TemperatureChartPainter.h"
#endif

namespace {

using namespace tessel;

// A full history with some movement in every value (the fan stops now and then).
std::deque<SensorHistorySample> FullHistory() {
    std::deque<SensorHistorySample> history;
    for (std::size_t i = 0; i < kSensorHistoryLength; ++i) {
        const auto wave = static_cast<std::int32_t>(i % 13);
        history.push_back({
            .cpuTemperature = 55 + wave,
            .graphicsTemperature = 60 + wave / 2,
            .diskTemperature = 38 + wave / 4,
            .boardTemperature = 42 + wave / 3,
            .batteryTemperature = 30 + wave / 5,
            .cpuFan = i % 17 == 0 ? 0 : 1800 + wave * 40,
        });
    }
    return history;
}

#if TESSEL_BENCH_CHART_PAINT
// All six series: the five of a desktop and the battery line of a laptop.
std::vector<ChartLine> SixLines(const std::deque<SensorHistorySample>& history) {
    std::vector<ChartLine> lines = ComputeChartLines(history, {60, 62, 40, 45, 2000}, BoardOrBatteryMode::Board);
    const auto battery = ComputeChartLines(history, {0, 0, 0, 31, -1}, BoardOrBatteryMode::Battery);
    lines.push_back(battery.at(0));
    return lines;
}
#endif

void BM_ChartPoints(benchmark::State& state) {
    const auto history = FullHistory();
    for (auto _ : state) {
        auto lines = ComputeChartLines(history, {60, 62, 40, 45, 2000}, BoardOrBatteryMode::Board);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ChartPoints);

#if TESSEL_BENCH_CHART_PAINT
void BM_ChartRedraw(benchmark::State& state) {
    const auto history = FullHistory();
    const QImage& background = TemperatureChartBackground();
    for (auto _ : state) {
        const QImage chart = PaintTemperatureChart(background, SixLines(history));
        benchmark::DoNotOptimize(chart.constBits());
    }
    state.counters["series"] = static_cast<double>(SixLines(history).size());
}
BENCHMARK(BM_ChartRedraw)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
