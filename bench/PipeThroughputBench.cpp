// Throughput of the framed pipe transport against a raw SOCK_SEQPACKET socketpair moving the same
// bytes, for messages of 64 KB and 1 MB (and of 65534 bytes, the largest that goes without markers).
// Each iteration moves a batch of messages and waits until the receiver has all of them.
//
//   BM_RawSocketpair          a sender thread writes each message in datagrams of 65534 bytes,
//                             this thread receives them (no framing, no copies of our own); the
//                             second argument 1 gives the socket the pipe's larger send buffer
//   BM_PlatformPipe           the same datagrams through the platform's PipeConnection
//   BM_FramedClientToServer   TPipeClient::Write on this thread, handing over buffers made while
//                             the clock is stopped, PipeServerConnection::Receive on a server
//                             thread (the service reading requests)
//   BM_FramedServerToClient   PipeServerConnection::Send on a server thread, OnPipeMessage on this
//                             thread's loop (the program reading records)
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/MessageLoop.h"
#include "platform/Pipe.h"
#include "platform/ProcessInit.h"
#include "service/PipeFraming.h"
#include "service/PipeServerConnection.h"
#include "service/TPipeClient.h"

using namespace tessel;
using namespace std::chrono_literals;

namespace {

// The largest message that travels as one pipe message, without markers.
constexpr auto kWholePiece = static_cast<std::int64_t>(kPipePieceSize);
constexpr std::int64_t k64KiB = std::int64_t{64} * 1024;
constexpr std::int64_t k1MiB = std::int64_t{1024} * 1024;

// Enough messages per iteration to keep both ends busy.
int BatchFor(std::size_t size) {
    return size <= 65536 ? 32 : 4;
}

std::vector<std::uint8_t> Message(std::size_t size) {
    std::vector<std::uint8_t> message(size);
    for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<std::uint8_t>(i * 131);
    return message;
}

// A private runtime root for the pipe of the framed benchmarks.
class BenchRuntimeRoot {
public:
    BenchRuntimeRoot() {
        char folder[] = "/tmp/tessel-bench-XXXXXX";
        if (::mkdtemp(folder) != nullptr) {
            m_folder = folder;
            ::setenv("TESSEL_RUNTIME_DIR", (m_folder + "/root").c_str(), 1);
        }
    }
    ~BenchRuntimeRoot() {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    BenchRuntimeRoot(const BenchRuntimeRoot&) = delete;
    BenchRuntimeRoot& operator=(const BenchRuntimeRoot&) = delete;
    bool Ok() const { return !m_folder.empty(); }

private:
    std::string m_folder;
};

}  // namespace

static void BM_RawSocketpair(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int batch = BatchFor(size);
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    if (state.range(1) != 0) {
        for (const int socket : sockets) {
            (void)::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &platform::kPipeSendBuffer,
                               sizeof(platform::kPipeSendBuffer));
        }
    }
    const auto message = Message(size);
    std::counting_semaphore<> go(0);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (;;) {
            go.acquire();
            if (stop) return;
            for (int m = 0; m < batch; ++m) {
                for (std::size_t offset = 0; offset < size; offset += kPipePieceSize) {
                    const std::size_t length = std::min(kPipePieceSize, size - offset);
                    if (::send(sockets[0], message.data() + offset, length, MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(length)) {
                        return;
                    }
                }
            }
        }
    });
    std::vector<std::uint8_t> buffer(kPipePieceSize);
    const std::size_t expected = size * static_cast<std::size_t>(batch);
    for (auto _ : state) {
        go.release();
        std::size_t received = 0;
        while (received < expected) {
            const ssize_t length = ::recv(sockets[1], buffer.data(), buffer.size(), 0);
            if (length <= 0) {
                state.SkipWithError("recv failed");
                break;
            }
            received += static_cast<std::size_t>(length);
        }
    }
    stop = true;
    go.release();
    sender.join();
    ::close(sockets[0]);
    ::close(sockets[1]);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}
BENCHMARK(BM_RawSocketpair)
    ->ArgsProduct({{kWholePiece, k64KiB, k1MiB}, {0, 1}})
    ->ArgNames({"", "pipeBuffer"})
    ->UseRealTime();

// The platform's pipe connection moving the same datagrams as the raw socketpair: what the layer
// under the framing costs by itself.
static void BM_PlatformPipe(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int batch = BatchFor(size);
    BenchRuntimeRoot root;
    auto listener = platform::PipeListener::Create("PipeThroughputBench");
    if (!root.Ok() || !listener) {
        state.SkipWithError("cannot listen");
        return;
    }
    auto client = platform::ConnectPipe("PipeThroughputBench", 10s);
    auto server = listener->Accept(10s);
    if (!client || !server) {
        state.SkipWithError("cannot connect");
        return;
    }
    const auto message = Message(size);
    std::counting_semaphore<> go(0);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (;;) {
            go.acquire();
            if (stop) return;
            for (int m = 0; m < batch; ++m) {
                for (std::size_t offset = 0; offset < size; offset += kPipePieceSize) {
                    const auto piece = std::span(message).subspan(offset, std::min(kPipePieceSize, size - offset));
                    if (client->Send(piece) != platform::PipeResult::Ok) return;
                }
            }
        }
    });
    std::vector<std::uint8_t> buffer;
    const std::size_t expected = size * static_cast<std::size_t>(batch);
    for (auto _ : state) {
        go.release();
        std::size_t received = 0;
        while (received < expected) {
            if (server->Receive(buffer) != platform::PipeResult::Ok) {
                state.SkipWithError("receive failed");
                break;
            }
            received += buffer.size();
        }
    }
    stop = true;
    go.release();
    sender.join();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}
BENCHMARK(BM_PlatformPipe)->Arg(kWholePiece)->Arg(k64KiB)->Arg(k1MiB)->UseRealTime();

static void BM_FramedClientToServer(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int batch = BatchFor(size);
    BenchRuntimeRoot root;
    auto listener = platform::PipeListener::Create("PipeThroughputBench");
    if (!root.Ok() || !listener) {
        state.SkipWithError("cannot listen");
        return;
    }
    std::counting_semaphore<> batchDone(0);
    std::thread server([&] {
        auto connection = PipeServerConnection::Accept(*listener, 10s);
        if (!connection) return;
        std::span<const std::uint8_t> received;
        int count = 0;
        while (connection->Receive(received) == platform::PipeResult::Ok) {
            if (received.size() != size) std::abort();
            if (++count == batch) {
                count = 0;
                batchDone.release();
            }
        }
    });
    {
        platform::MessageLoop loop;
        TPipeClient client(loop);
        client.SetPipeName("PipeThroughputBench");
        if (!client.Connect(10000)) {
            state.SkipWithError("cannot connect");
        } else {
            const auto message = Message(size);
            std::vector<std::vector<std::uint8_t>> outgoing(static_cast<std::size_t>(batch));
            for (auto _ : state) {
                // The caller's own buffers, made before the clock runs, are handed over whole.
                state.PauseTiming();
                for (auto& buffer : outgoing) buffer = message;
                state.ResumeTiming();
                for (auto& buffer : outgoing) client.Write(std::move(buffer));
                batchDone.acquire();
            }
        }
    }
    listener->Shutdown();
    server.join();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * batch);
}
BENCHMARK(BM_FramedClientToServer)->Arg(kWholePiece)->Arg(k64KiB)->Arg(k1MiB)->UseRealTime();

static void BM_FramedServerToClient(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int batch = BatchFor(size);
    BenchRuntimeRoot root;
    auto listener = platform::PipeListener::Create("PipeThroughputBench");
    if (!root.Ok() || !listener) {
        state.SkipWithError("cannot listen");
        return;
    }
    std::counting_semaphore<> go(0);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        auto connection = PipeServerConnection::Accept(*listener, 10s);
        if (!connection) return;
        const auto message = Message(size);
        for (;;) {
            go.acquire();
            if (stop) return;
            for (int m = 0; m < batch; ++m) {
                if (connection->Send(message) != platform::PipeResult::Ok) return;
            }
        }
    });
    {
        platform::MessageLoop loop;
        TPipeClient client(loop);
        client.SetPipeName("PipeThroughputBench");
        int received = 0;
        client.SetOnPipeMessage([&](TPipeClient&, TPipeHandle, TFastMemStream& stream) {
            if (stream.Size() != size) std::abort();
            ++received;
        });
        if (!client.Connect(10000)) {
            state.SkipWithError("cannot connect");
        } else {
            for (auto _ : state) {
                received = 0;
                go.release();
                while (received < batch) loop.PumpFor(100ms);
            }
        }
        stop = true;
        go.release();
    }
    listener->Shutdown();
    server.join();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * batch);
}
BENCHMARK(BM_FramedServerToClient)->Arg(kWholePiece)->Arg(k64KiB)->Arg(k1MiB)->UseRealTime();

int main(int argc, char** argv) {
    platform::InitProcess("PipeThroughputBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
