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

#include "net/THTTPThreadManager.h"
#include "platform/MessageLoop.h"
#include "platform/ProcessInit.h"

using namespace tessel;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kFileSize = std::size_t{256} * 1024 * 1024;
// Bytes libcurl reads from the socket at a time: the downloader's default, given to libcurl too.
constexpr std::size_t kReceiveBuffer = kDefaultReceiveBufferSize;

// The folder of the served file and the downloads.
class BenchFolder {
public:
    BenchFolder() {
        // In memory where there is a memory file system, so disk write-back does not blur the times.
        char folder[] = "/dev/shm/tessel-http-bench-XXXXXX";
        char fallback[] = "/tmp/tessel-http-bench-XXXXXX";
        const char* made = ::mkdtemp(folder);
        if (made == nullptr) made = ::mkdtemp(fallback);
        if (made == nullptr) return;
        m_folder = made;
        std::vector<char> block(std::size_t{1024} * 1024);
        std::uint32_t state = 1;
        std::FILE* file = std::fopen(Source().c_str(), "wbe");
        if (file == nullptr) return;
        for (std::size_t written = 0; written < kFileSize; written += block.size()) {
            for (auto& byte : block) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<char>(state >> 16);
            }
            if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) break;
        }
        (void)std::fclose(file);
    }
    ~BenchFolder() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::filesystem::path Source() const { return m_folder / "source.bin"; }
    std::filesystem::path Target() const { return m_folder / "target.bin"; }
    bool Ok() const { return !m_folder.empty() && std::filesystem::file_size(Source()) == kFileSize; }

private:
    std::filesystem::path m_folder;
};

// One file on 127.0.0.1, with "Range: bytes=N-" answered by 206; one request per connection.
class SendfileServer {
public:
    explicit SendfileServer(std::filesystem::path file) : m_file(std::move(file)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 64) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~SendfileServer() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        std::lock_guard lock(m_mutex);
        for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
        for (auto& thread : m_threads) thread.join();
        ::close(m_listener);
    }
    SendfileServer(const SendfileServer&) = delete;
    SendfileServer& operator=(const SendfileServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/source.bin"; }

private:
    void Accept() {
        while (!m_stopping) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        Send(fd);
        std::lock_guard lock(m_mutex);
        ::close(fd);
        (void)std::erase(m_open, fd);
    }

    void Send(int fd) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t start = 0;
        const auto range = head.find("Range: bytes=");
        if (range != std::string::npos) start = std::strtoull(head.c_str() + range + 13, nullptr, 10);
        std::string reply = range == std::string::npos ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        if (range != std::string::npos) {
            reply += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(kFileSize - 1) + "/" +
                     std::to_string(kFileSize) + "\r\n";
        }
        reply += "Content-Length: " + std::to_string(kFileSize - start) + "\r\nConnection: close\r\n\r\n";
        if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;
        const int file = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        auto offset = static_cast<off_t>(start);
        while (offset < static_cast<off_t>(kFileSize)) {
            if (::sendfile(fd, file, &offset, kFileSize - static_cast<std::size_t>(offset)) <= 0) break;
        }
        ::close(file);
    }

    std::filesystem::path m_file;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
};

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
