// A whole benchmark run as the page makes it (BenchmarkRun: the workers, the graphics test on the
// calling thread, the scores and their storage), on the companion libraries of the program folder,
// five times. The counters give the page's scores of each run, so their cv (the standard deviation
// over the mean, goal below 2 % for the processor and memory scores) shows how repeatable a run is,
// and how long each phase took:
//
//   processor, graphics, memory, disk, total    the scores of the run
//   processor_s, graphics_s, memory_s, disk_s   each phase's duration in seconds
//
// The program folder is the "bin" folder beside this program's folder, or $TESSEL_PROGRAM_DIR.
// The run stores its scores in a temporary settings file and measures the disk in /var/tmp, as the
// program does for the system drive. Build the four library targets first
// (Kestrix_Bench TSLBenchmark Kestrix11 VavivUzirid); KESTRIX_BENCH_SECONDS_SCALE shortens a run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "benchmark/BenchmarkRun.h"
#include "benchmark/CompanionBenchmarkLibraries.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path ProgramFolder() {
    if (const char* folder = std::getenv("TESSEL_PROGRAM_DIR")) return folder;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

// A settings folder of its own, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("tessel-benchmark-run-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void BM_WholeRun(benchmark::State& state) {
    tessel::platform::MessageLoop loop;
    tessel::CompanionBenchmarkLibraries libraries(tessel::CompanionBenchmarkLibraries::FolderLoader(ProgramFolder()));
    ScratchFolder folder;

    std::array<double, 5> phaseStart{};    // by phase, 1..4
    std::array<double, 5> phaseSeconds{};  // by phase, 1..4
    int phase = 0;
    bool ended = false;
    std::string failure;
    const auto started = Clock::now();
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    auto enterPhase = [&](int next) {
        if (next == phase) return;
        if (phase > 0)
            phaseSeconds[static_cast<std::size_t>(phase)] = now() - phaseStart[static_cast<std::size_t>(phase)];
        phase = next;
        if (phase > 0) phaseStart[static_cast<std::size_t>(phase)] = now();
    };

    tessel::BenchmarkRun::Context context;
    context.loop = &loop;
    context.libraries = &libraries;
    context.settings.settingsFile = folder.Path() / "Kestrix.set";
    context.acLineStatus = [] { return tessel::platform::AcLineStatus::Online; };
    context.showMessage = [&](const std::string& text) { failure = text; };
    context.setBusy = [&](bool busy) { ended = !busy; };
    context.timing.processorStartDelay = std::chrono::milliseconds(0);
    context.timing.graphicsPaintTime = std::chrono::milliseconds(0);
    tessel::BenchmarkRun* current = nullptr;
    tessel::BenchmarkRun::Hooks hooks;
    hooks.refresh = [&] {
        if (current != nullptr && current->State().running.load()) enterPhase(current->State().phase.load());
    };
    tessel::BenchmarkRun run(std::move(context), std::move(hooks));
    current = &run;

    for (auto _ : state) {
        ended = false;
        phase = 0;
        run.Start();
        while (!ended) loop.PumpFor(std::chrono::milliseconds(5));
        enterPhase(0);
    }
    if (!failure.empty() || !tessel::AllMeasured(run.RunScores())) {
        state.SkipWithError(failure.empty() ? "the run measured nothing in some phase" : failure.c_str());
        return;
    }
    const tessel::BenchmarkScores& scores = run.RunScores();
    state.counters["processor"] = scores.processor;
    state.counters["graphics"] = scores.graphics;
    state.counters["memory"] = scores.memory;
    state.counters["disk"] = scores.disk;
    state.counters["total"] = scores.total;
    state.counters["processor_s"] = phaseSeconds[tessel::kProcessorPhase];
    state.counters["graphics_s"] = phaseSeconds[tessel::kGraphicsPhase];
    state.counters["memory_s"] = phaseSeconds[tessel::kMemoryPhase];
    state.counters["disk_s"] = phaseSeconds[tessel::kDiskPhase];
}

// One whole run per repetition; five repetitions give the spread.
BENCHMARK(BM_WholeRun)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
