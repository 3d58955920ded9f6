// The monitoring history at its full size: 30 days of minute rows for all six sensors and the
// last hour of samples at one a second. Prints the file's size, then times what the history
// charts read (a month in about 480 points, the last hour sample by sample) and a writer round.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "history/HistoryStore.h"

#if TESSEL_BENCH_CHART_PAINT
#include <QImage>

#include "monitor/HistoryRangeChart.h"
#include "monitor/gui/TemperatureChartPainter.h"
#endif

namespace {

using namespace tessel;
using namespace std::chrono_literals;

constexpr std::int64_t kSecond = 1'000;
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kMonth = 30 * kDay;
constexpr std::int64_t kStart = 1'699'999'200'000;
constexpr std::int64_t kChartPoints = 480;

// Readings that move like a machine's: a slow swing, some noise, now and then a burst.
std::int32_t Reading(HistorySensor sensor, std::int64_t timeMs, std::mt19937& random) {
    const auto base = static_cast<std::int32_t>(sensor) * 7 + 30;
    const auto swing = static_cast<std::int32_t>((timeMs / (17 * kMinute)) % 20);
    const auto burst = random() % 50 == 0 ? 25 : 0;
    return base + swing + static_cast<std::int32_t>(random() % 5) + burst;
}

// The store, filled once for every benchmark of the program.
class FullHistory {
public:
    FullHistory() {
        std::random_device seed;
        m_folder = std::filesystem::temp_directory_path() / ("tessel-history-bench-" + std::to_string(seed()));
        HistoryStore::Options options;
        options.file = m_folder / "history.db";
        options.commitEvery = 1h;  // a round a day of the month, then one for the hour
        std::string error;
        m_store = HistoryStore::Open(options, error);
        if (!m_store) {
            std::fprintf(stderr, "cannot open the history: %s\n", error.c_str());
            return;
        }
        std::mt19937 random(7);
        std::vector<HistorySample> samples;
        // A month at one sample a minute gives the same minute rows as one a second would.
        for (std::int64_t day = 0; day < 30; ++day) {
            samples.clear();
            for (std::int64_t time = kStart + day * kDay; time < kStart + (day + 1) * kDay; time += kMinute) {
                for (const HistorySensor sensor : kHistorySensors) {
                    samples.push_back({time, sensor, Reading(sensor, time, random)});
                }
            }
            m_store->Append(samples);
            m_store->Flush();
        }
        samples.clear();
        for (std::int64_t time = kStart + kMonth; time <= kStart + kMonth + kHour; time += kSecond) {
            for (const HistorySensor sensor : kHistorySensors)
                samples.push_back({time, sensor, Reading(sensor, time, random)});
        }
        m_store->Append(samples);
        m_store->Flush();
        m_newest = kStart + kMonth + kHour;

        std::error_code ignored;
        const auto database = std::filesystem::file_size(options.file, ignored);
        std::printf("history of 30 days x 6 sensors: %.2f MB (database %.2f MB, write-ahead log %.2f MB)\n",
                    static_cast<double>(m_store->FileBytes()) / 1e6, static_cast<double>(database) / 1e6,
                    static_cast<double>(m_store->FileBytes() - database) / 1e6);
    }
    ~FullHistory() {
        m_store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    FullHistory(const FullHistory&) = delete;
    FullHistory& operator=(const FullHistory&) = delete;

    HistoryStore* Store() const { return m_store.get(); }
    std::int64_t Newest() const { return m_newest; }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<HistoryStore> m_store;
    std::int64_t m_newest = 0;
};

FullHistory& History() {
    static FullHistory history;
    return history;
}

void SetFileCounter(benchmark::State& state) {
    state.counters["file_MB"] = static_cast<double>(History().Store()->FileBytes()) / 1e6;
}

// A month's chart.
void BM_RangeMonth(benchmark::State& state) {
    HistoryStore* store = History().Store();
    if (store == nullptr) return state.SkipWithError("no store");
    const std::int64_t newest = History().Newest();
    std::size_t points = 0;
    for (auto _ : state) {
        const auto range = store->Range(HistorySensor::Cpu, newest - kMonth, newest, state.range(0));
        points = range.size();
        benchmark::DoNotOptimize(range.data());
    }
    state.counters["points"] = static_cast<double>(points);
    SetFileCounter(state);
}
// From the minute rows in buckets of 90 minutes, and from the hour rows in buckets of 2 hours.
BENCHMARK(BM_RangeMonth)->Arg(kMonth / kChartPoints)->Arg(2 * kHour)->Unit(benchmark::kMillisecond);

// The last hour, sample by sample (bucket 0) and in about 480 points.
void BM_RangeHour(benchmark::State& state) {
    HistoryStore* store = History().Store();
    if (store == nullptr) return state.SkipWithError("no store");
    const std::int64_t newest = History().Newest();
    const std::int64_t bucket = state.range(0);
    std::size_t points = 0;
    for (auto _ : state) {
        const auto range = store->Range(HistorySensor::Graphics, newest - kHour, newest + 1, bucket);
        points = range.size();
        benchmark::DoNotOptimize(range.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_RangeHour)->Arg(0)->Arg(kHour / kChartPoints)->Unit(benchmark::kMicrosecond);

void BM_StatsMonth(benchmark::State& state) {
    HistoryStore* store = History().Store();
    if (store == nullptr) return state.SkipWithError("no store");
    const std::int64_t newest = History().Newest();
    for (auto _ : state) benchmark::DoNotOptimize(store->Stats(HistorySensor::Disk, newest - kMonth, newest));
}
BENCHMARK(BM_StatsMonth)->Unit(benchmark::kMillisecond);

#if TESSEL_BENCH_CHART_PAINT
// The temperature page's 30-day chart as it draws it: every series read in its buckets with the
// legend's figures, placed, and painted on the background.
void BM_MonthChartDraw(benchmark::State& state) {
    HistoryStore* store = History().Store();
    if (store == nullptr) return state.SkipWithError("no store");
    const std::int64_t now = History().Newest();
    const ChartRangeInfo& month = RangeInfo(ChartRange::Month);
    const ChartSeries series[] = {ChartSeries::Cpu,   ChartSeries::Graphics, ChartSeries::Disk,
                                  ChartSeries::Board, ChartSeries::Battery,  ChartSeries::Fan};
    const QImage& background = TemperatureChartBackground();
    for (auto _ : state) {
        std::vector<ChartLine> lines;
        std::vector<LegendRow> rows;
        for (const ChartSeries one : series) {
            const auto range = store->Read(HistorySensorOf(one), now - month.spanMs, now + 1, month.bucketMs);
            for (ChartLine& line : RangeChartLines(one, range.points, now, month.spanMs, month.bucketMs)) {
                lines.push_back(std::move(line));
            }
            rows.push_back(RangeLegendRow(one, range.stats));
        }
        const QImage chart = PaintTemperatureChart(background, lines);
        benchmark::DoNotOptimize(chart.constBits());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_MonthChartDraw)->Unit(benchmark::kMillisecond);
#endif

// One writer round as the program makes it: a second of all six sensors, committed, with a
// minute closing and the oldest rows pruned every sixtieth round.
void BM_CommitSecond(benchmark::State& state) {
    HistoryStore* store = History().Store();
    if (store == nullptr) return state.SkipWithError("no store");
    std::mt19937 random(11);
    std::int64_t time = History().Newest();
    std::vector<HistorySample> samples;
    for (auto _ : state) {
        time += kSecond;
        samples.clear();
        for (const HistorySensor sensor : kHistorySensors)
            samples.push_back({time, sensor, Reading(sensor, time, random)});
        store->Append(samples);
        store->Flush();
    }
    SetFileCounter(state);
}
BENCHMARK(BM_CommitSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    History();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
