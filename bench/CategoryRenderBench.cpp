// Rendering the hardware page's categories and the detailed report from full stores (the desktop
// replay script, whose tables are the fullest): what a category click and "生成详细报表" cost.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "engine/ReplayScript.h"
#include "hardware/CategoryRenderers.h"

namespace {

using namespace tessel;

struct FullStores {
    FullStores() : stores(loop) {
        std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/desktop.json");
        std::ostringstream text;
        text << file.rdbuf();
        for (const auto& record : service::ParseReplayScript(text.str()).records) {
            stores.StoreHardwareRecord(record.type, record.bytes);
        }
    }
    platform::MessageLoop loop;
    HardwareStores stores;
};

void BM_RenderEveryCategory(benchmark::State& state) {
    FullStores full;
    for (auto _ : state) {
        for (const CategoryEntry& entry : AllCategories()) {
            benchmark::DoNotOptimize(RenderCategory(entry.index, full.stores));
        }
    }
}
BENCHMARK(BM_RenderEveryCategory);

void BM_DetailReport(benchmark::State& state) {
    FullStores full;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DetailReportLines(full.stores, {"1.0.0.1", "2026-12-13 08:00:00", "tessel.example"}));
    }
}
BENCHMARK(BM_DetailReport);

}  // namespace

BENCHMARK_MAIN();
