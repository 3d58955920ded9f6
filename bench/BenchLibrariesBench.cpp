// The benchmark companion libraries, loaded from the program folder as the benchmark page loads
// them, each phase run five times at its full length: the spread of the results (cv, the standard
// deviation over the mean) shows how repeatable the scores are, the time how long each phase
// takes. The counters are the libraries' results and the page's scores made of them:
//
//   BM_ProcessorPhase   Run_nBench groups 1 and 3   group1, group3, score = group1 + group3
//   BM_MemoryPhase      Run_nBench group 2          result, score = Round(result * 1.2) * 3
//   BM_GraphicsPhase    TSLBenchmark_Run            fps, score = Round(fps * 500) + 300
//   BM_DiskPhase        DiskBenchmark read, write   read, write, score = Round(mean) * 30
//
// All run on as many threads as the machine has processors. The program folder is the "bin"
// folder beside this program's folder, or $TESSEL_PROGRAM_DIR; the disk phase works in /var/tmp
// (or $TESSEL_BENCH_DISK_FOLDER). Build the four library targets first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <dlfcn.h>

namespace {

std::filesystem::path ProgramFolder() {
    if (const char* folder = std::getenv("TESSEL_PROGRAM_DIR")) return folder;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

void* Load(const char* name) {
    const std::string path = (ProgramFolder() / name).string();
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

int Processors() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

using Progress = void (*)(int, void*);
using RunNBench = void (*)(int, int*, void*, Progress, int);

RunNBench LoadRunNBench(benchmark::State& state) {
    static void* library = Load("Kestrix_Bench.dll");
    auto run = library ? reinterpret_cast<RunNBench>(dlsym(library, "Run_nBench")) : nullptr;
    if (run == nullptr) state.SkipWithError("Kestrix_Bench.dll or Run_nBench missing");
    return run;
}

void BM_ProcessorPhase(benchmark::State& state) {
    const RunNBench run = LoadRunNBench(state);
    if (run == nullptr) return;
    int group1 = 0;
    int group3 = 0;
    for (auto _ : state) {
        run(1, &group1, nullptr, nullptr, Processors());
        run(3, &group3, nullptr, nullptr, Processors());
    }
    state.counters["group1"] = group1;
    state.counters["group3"] = group3;
    state.counters["score"] = group1 + group3;
}

void BM_MemoryPhase(benchmark::State& state) {
    const RunNBench run = LoadRunNBench(state);
    if (run == nullptr) return;
    int result = 0;
    for (auto _ : state) run(2, &result, nullptr, nullptr, Processors());
    state.counters["result"] = result;
    state.counters["score"] = std::nearbyint(result * 1.2) * 3;
}

void BM_GraphicsPhase(benchmark::State& state) {
    static void* library = Load("TSLBenchmark.dll");
    const auto run = library ? reinterpret_cast<int (*)(int)>(dlsym(library, "TSLBenchmark_Run")) : nullptr;
    const auto getFps = library ? reinterpret_cast<double (*)()>(dlsym(library, "TSLBenchmark_GetFPS")) : nullptr;
    if (run == nullptr || getFps == nullptr) {
        state.SkipWithError("TSLBenchmark.dll or its functions missing");
        return;
    }
    int result = -1;
    for (auto _ : state) result = run(0);
    const double fps = getFps();
    state.counters["fps"] = fps;
    state.counters["score"] = result == 0 ? std::nearbyint(fps * 500) + 300 : 300;
}

void BM_DiskPhase(benchmark::State& state) {
    static void* library = Load("Kestrix11.dll");
    using DiskBenchmark = double (*)(int, const char*, int);
    const auto disk = library ? reinterpret_cast<DiskBenchmark>(dlsym(library, "DiskBenchmark")) : nullptr;
    if (disk == nullptr) {
        state.SkipWithError("Kestrix11.dll or DiskBenchmark missing");
        return;
    }
    const char* folder = std::getenv("TESSEL_BENCH_DISK_FOLDER");
    if (folder == nullptr) folder = "/var/tmp";
    double read = 0.0;
    double write = 0.0;
    for (auto _ : state) {
        read = disk(0, folder, 1024);
        write = disk(1, folder, 1024);
    }
    state.counters["read"] = read;
    state.counters["write"] = write;
    const double base = read == 0.0    ? std::nearbyint(write)
                        : write == 0.0 ? std::nearbyint(read)
                                       : std::nearbyint((read + write) / 2);
    state.counters["score"] = base * 30 > 20000 ? 1000 : base * 30;
}

// One whole phase per repetition; five repetitions give the spread.
void Phase(benchmark::internal::Benchmark* bench) {
    bench->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_ProcessorPhase)->Apply(Phase);
BENCHMARK(BM_MemoryPhase)->Apply(Phase);
BENCHMARK(BM_GraphicsPhase)->Apply(Phase);
BENCHMARK(BM_DiskPhase)->Apply(Phase);

}  // namespace

BENCHMARK_MAIN();
