// Posted-message round trips: a message posted to a window and its answer posted back, between
// two threads of one process and between two processes through the window directory.
//
//   build/bench/bench/MessageRoundTripBench            runs the benchmarks
//   MessageRoundTripBench --echo-peer CLASS             (started by the benchmark itself)
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MessageLoop.h"
#include "platform/ProcessInit.h"
#include "platform/WindowDirectory.h"

extern char** environ;

using namespace tessel::platform;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kPing = WM_USER + 1;
constexpr std::uint32_t kPong = WM_USER + 2;
constexpr std::uint32_t kQuit = WM_USER + 0x10;

// Answers every ping with a pong posted to the window in wParam.
int RunEchoPeer(const char* className) {
    MessageLoop loop;
    WindowDirectory directory(loop);
    bool quit = false;
    directory.CreateWindow(className, "echo", [&](WindowMessage& m) -> std::int64_t {
        if (m.message == kPing) directory.PostMessage(static_cast<WindowHandle>(m.wParam), kPong, 0, m.lParam);
        if (m.message == kQuit) quit = true;
        return 0;
    });
    while (!quit) loop.PumpFor(100ms);
    return 0;
}

}  // namespace

// Two loops in one process: the benchmark thread posts, a worker thread's loop answers.
static void BM_PostRoundTripInProcess(benchmark::State& state) {
    MessageLoop main;
    MessageLoop* workerLoop = nullptr;
    std::atomic<WindowHandle> echo{0};
    std::atomic<bool> stop{false};
    int answered = 0;
    const WindowHandle self = main.CreateWindow([&](WindowMessage&) {
        ++answered;
        return 0;
    });
    std::jthread worker([&] {
        MessageLoop loop;
        workerLoop = &loop;
        echo = loop.CreateWindow([&](WindowMessage& m) {
            main.PostMessage(static_cast<WindowHandle>(m.wParam), kPong, 0, m.lParam);
            return 0;
        });
        while (!stop) loop.PumpFor(10ms);
    });
    while (echo == 0) std::this_thread::yield();
    for (auto _ : state) {
        const int before = answered;
        workerLoop->PostMessage(echo, kPing, self, before);
        while (answered == before) main.PumpFor(10ms);
    }
    stop = true;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostRoundTripInProcess)->UseRealTime();

// Two processes: a window of this process posts to a window of a child process, which posts back.
static void BM_PostRoundTripAcrossProcesses(benchmark::State& state) {
    const std::string className = "TesselBenchEcho" + std::to_string(::getpid());
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        state.SkipWithError("cannot find this program");
        return;
    }
    char* argv[] = {self, const_cast<char*>("--echo-peer"), const_cast<char*>(className.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("cannot start the echo process");
        return;
    }
    MessageLoop loop;
    WindowDirectory directory(loop);
    int answered = 0;
    const WindowHandle window = directory.CreateWindow("TesselBench", "bench", [&](WindowMessage&) {
        ++answered;
        return 0;
    });
    WindowHandle echo = 0;
    for (int i = 0; i < 1000 && echo == 0; ++i) {
        echo = directory.FindWindow(className, std::nullopt);
        if (echo == 0) std::this_thread::sleep_for(5ms);
    }
    if (echo == 0 || window == 0) {
        state.SkipWithError("the echo window did not appear");
    } else {
        for (auto _ : state) {
            const int before = answered;
            directory.PostMessage(echo, kPing, window, before);
            while (answered == before) loop.PumpFor(10ms);
        }
        directory.PostMessage(echo, kQuit);
    }
    state.SetItemsProcessed(state.iterations());
    ::waitpid(child, nullptr, 0);
}
BENCHMARK(BM_PostRoundTripAcrossProcesses)->UseRealTime();

int main(int argc, char** argv) {
    InitProcess("MessageRoundTripBench");
    if (argc == 3 && std::strcmp(argv[1], "--echo-peer") == 0) return RunEchoPeer(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
