// The hardware service probing this machine: the time from request 1 to record 255, as the
// program sees it (a new connection each time, so every iteration is a whole detection).
//
//   BM_RealDetection   KestrixService.exe in real mode, in a private runtime root
//
// The service's CPU time and memory while it streams are measured by bench/service-streaming.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/Pipe.h"
#include "platform/Process.h"
#include "platform/ProcessInit.h"
#include "service/PipeServerConnection.h"
#include "service/ServicePipeMessage.h"

using namespace tessel;
using namespace std::chrono_literals;

namespace {

std::filesystem::path ProgramFolder() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return {};
    path[length] = '\0';
    return std::filesystem::path(path).parent_path().parent_path() / "bin";
}

void BM_RealDetection(benchmark::State& state) {
    char folder[] = "/tmp/tessel-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temp folder");
        return;
    }
    ::setenv("TESSEL_RUNTIME_DIR", folder, 1);
    auto service = platform::Spawn({(ProgramFolder() / "KestrixService.exe").string()});
    if (!service) {
        state.SkipWithError(service.message.c_str());
        return;
    }
    for (auto _ : state) {
        auto pipe = platform::ConnectPipe("kestrixservice", 10s);
        if (!pipe) {
            state.SkipWithError("the service does not listen");
            break;
        }
        PipeServerConnection connection(std::move(pipe));
        std::span<const std::uint8_t> message;
        bool finished = false;
        while (connection.Receive(message, 10s) == platform::PipeResult::Ok) {
            const auto record = DecodeServiceRecord(message);
            if (!record) continue;
            if (record->type == 1) {
                const auto id = ServiceClientId{*ReadLe<std::uint32_t>(record->payload, 0),
                                                *ReadLe<std::uint32_t>(record->payload, 4)};
                (void)connection.Send(EncodeServiceRequest(id, 1));
            }
            if (record->type == 255) {
                finished = true;
                break;
            }
        }
        if (!finished) {
            state.SkipWithError("no record 255");
            break;
        }
    }
    service.child->Signal(SIGTERM);
    service.child->Wait(5s);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RealDetection)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    platform::InitProcess("ServiceDetectionBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
