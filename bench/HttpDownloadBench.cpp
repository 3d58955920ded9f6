// A 256 MB download over loopback: the segmented downloader with 1 and 4 segments against libcurl
// fetching the same file in one stream, in the same run, from the same server. Every client
// writes what it receives into a file; the server sends the file with sendfile, so it costs the
// clients as little as possible. The counter "vs_libcurl" of the downloader's rows is its speed
// divided by libcurl's (1.0 = as fast).
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackFileServer.h"
#include "net/THTTPThreadManager.h"
#include "platform/MessageLoop.h"
#include "platform/ProcessInit.h"

using namespace tessel;
using namespace std::chrono_literals;

namespace {

// Bytes libcurl reads from the socket at a time: the downloader's default, given to libcurl too.
constexpr std::size_t kReceiveBuffer = kDefaultReceiveBufferSize;

using bench::BenchFolder;
using bench::kFileSize;
using bench::SendfileServer;

BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

SendfileServer& Server() {
    static SendfileServer server(Folder().Source());
    return server;
}

// libcurl's speed in this run, for the ratio.
double g_curlBytesPerSecond = 0;

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// Dropping the previous download's pages is not part of a download.
void RemoveTarget() {
    std::error_code ignored;
    std::filesystem::remove(Folder().Target(), ignored);
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

static void BM_LibcurlSingleStream(benchmark::State& state) {
    if (!Folder().Ok()) {
        state.SkipWithError("no source file");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    double seconds = 0;
    for (auto _ : state) {
        RemoveTarget();
        const auto start = std::chrono::steady_clock::now();
        std::FILE* file = std::fopen(Folder().Target().c_str(), "wbe");
        (void)std::setvbuf(file, nullptr, _IONBF, 0);
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, Server().Url().c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBuffer));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        (void)std::fclose(file);
        const double iteration = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(iteration);
        seconds += iteration;
        if (code != CURLE_OK || std::filesystem::file_size(Folder().Target()) != kFileSize) {
            state.SkipWithError("libcurl download failed");
            return;
        }
    }
    g_curlBytesPerSecond = static_cast<double>(kFileSize) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize) * state.iterations());
}

static void BM_SegmentedDownloader(benchmark::State& state) {
    if (!Folder().Ok()) {
        state.SkipWithError("no source file");
        return;
    }
    const int segments = static_cast<int>(state.range(0));
    platform::MessageLoop loop;
    double seconds = 0;
    for (auto _ : state) {
        RemoveTarget();
        const auto start = std::chrono::steady_clock::now();
        THTTPThreadManager manager(loop);
        manager.SetURL(Server().Url());
        manager.SetFileName(Folder().Target().string());
        manager.SetMaxThreads(segments);
        manager.SetStream(FileDownloadStream::Create(Folder().Target()));
        std::int32_t result = -1;
        manager.SetOnComplete([&](THTTPThreadManager&, std::int32_t code, const std::string&) { result = code; });
        manager.Start();
        while (result < 0) loop.PumpFor(5ms);
        const double iteration = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(iteration);
        seconds += iteration;
        if (result != 200 || std::filesystem::file_size(Folder().Target()) != kFileSize) {
            state.SkipWithError("download failed");
            return;
        }
    }
    const double bytesPerSecond = static_cast<double>(kFileSize) * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize) * state.iterations());
    if (g_curlBytesPerSecond > 0) state.counters["vs_libcurl"] = bytesPerSecond / g_curlBytesPerSecond;
}

// Each iteration times the same span for every client: creating the file, the transfer, closing it.
BENCHMARK(BM_LibcurlSingleStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_SegmentedDownloader)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

int main(int argc, char** argv) {
    platform::InitProcess("HttpDownloadBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
