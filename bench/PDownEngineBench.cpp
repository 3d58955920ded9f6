// The download engine "PDown.dll" fetching 256 MB over loopback against the curl program fetching
// the same file from the same server in the same run. Both write what they receive into a file; the
// curl program's time includes starting it, which is the price any outside downloader pays. The
// counter "vs_curl" of the engine's row is its speed divided by curl's (1.0 = as fast).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "LoopbackFileServer.h"
#include "net/TPDownWrapper.h"
#include "platform/ProcessInit.h"

using namespace tessel;
using namespace std::chrono_literals;

namespace {

using bench::BenchFolder;
using bench::kFileSize;
using bench::SendfileServer;

// One folder for the whole run, made on first use and shared by both benchmarks.
BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

// Started on first use with the shared folder's source file, so the curl program and the engine
// fetch the same file from the same server.
SendfileServer& Server() {
    static SendfileServer server(Folder().Source());
    return server;
}

// Set at the end of BM_CurlProgram and read by BM_PDownEngine; it stays 0 when the curl row was
// skipped, and the engine's row then gets no "vs_curl" counter.
double g_curlBytesPerSecond = 0;

// Clears the last iteration's file so that a leftover full-size file cannot pass the size check; a
// missing file is not an error.
void RemoveTarget() {
    std::error_code ignored;
    std::filesystem::remove(Folder().Target(), ignored);
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Records the last event the engine reports; Notify writes it under the mutex, and the benchmark
// thread waits on `changed` for it.
struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    int event = 0;

    static void Notify(int event, int, void* context) {
        auto& self = *static_cast<Finished*>(context);
        std::lock_guard lock(self.mutex);
        self.event = event;
        self.changed.notify_all();
    }
};

}  // namespace

static void BM_CurlProgram(benchmark::State& state) {
    if (!Folder().Ok()) {
        state.SkipWithError("no source file");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        RemoveTarget();
        const std::string url = Server().Url();
        const std::string target = Folder().Target().string();
        const char* argv[] = {"curl", "--silent", "--noproxy", "*", "--output", target.c_str(), url.c_str(), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = -1;
        // posix_spawnp looks curl up on PATH; if it cannot be started, `status` stays -1 and the
        // check below skips the benchmark.
        if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
            ::waitpid(pid, &status, 0);
        }
        const double iteration = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(iteration);
        seconds += iteration;
        if (status != 0 || std::filesystem::file_size(Folder().Target()) != kFileSize) {
            state.SkipWithError("the curl program is missing or failed");
            return;
        }
    }
    // Six runs taking 3 s in all give 2 × kFileSize bytes per second.
    g_curlBytesPerSecond = static_cast<double>(kFileSize) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize) * state.iterations());
}

static void BM_PDownEngine(benchmark::State& state) {
    if (!Folder().Ok()) {
        state.SkipWithError("no source file");
        return;
    }
    TPDownWrapper engine(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "PDown.dll");
    if (!engine.Loaded()) {
        state.SkipWithError("PDown.dll was not built");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        RemoveTarget();
        Finished finished;
        const auto start = std::chrono::steady_clock::now();
        // The clock starts before StartTask, so setting up the task counts toward the time.
        const auto handle = engine.StartTask(Server().Url(), Folder().Target(), &Finished::Notify, &finished);
        {
            std::unique_lock lock(finished.mutex);
            // The predicate also covers an event that arrived before the wait began;
            // kPDownRunningAgain does not end the wait.
            finished.changed.wait(lock, [&] { return finished.event != 0 && finished.event != kPDownRunningAgain; });
        }
        const double iteration = Seconds(std::chrono::steady_clock::now() - start);
        // The clock is already read, so removing and closing the task are not timed.
        engine.RemoveTask(handle);
        engine.CloseHandle(handle);
        state.SetIterationTime(iteration);
        seconds += iteration;
        if (finished.event != kPDownFinished || std::filesystem::file_size(Folder().Target()) != kFileSize) {
            state.SkipWithError("download failed");
            return;
        }
    }
    const double bytesPerSecond = static_cast<double>(kFileSize) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize) * state.iterations());
    // An engine at 600 MB/s against curl at 300 MB/s gives 2.0.
    if (g_curlBytesPerSecond > 0) state.counters["vs_curl"] = bytesPerSecond / g_curlBytesPerSecond;
}

// UseManualTime makes the SetIterationTime values the reported times; the curl row is registered
// first so that its speed is known when the engine's row runs.
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_PDownEngine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

int main(int argc, char** argv) {
    platform::InitProcess("PDownEngineBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
