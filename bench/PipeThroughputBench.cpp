// Throughput of the framed pipe transport against a raw SOCK_SEQPACKET socketpair moving the same
// bytes, for messages of 64 KB and 1 MB (and of 65534 bytes, the largest that goes without markers).
// Each iteration moves a batch of messages and waits until the receiver has all of them.
//
//   BM_RawSocketpair          a sender thread writes each message in datagrams of 65534 bytes,
//                             this thread receives them (no framing, no copies of our own); with
//                             pipeBuffer:1 the sockets have the pipe's larger send buffer, with
//                             freshBuffers:1 each message comes from a buffer of its own
//   BM_RawFramingWire         the raw socketpair moving the framing's pipe messages (markers too)
//   BM_RawHandOver            the raw socketpair read by a thread that posts each message to this
//                             thread's loop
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
#include <functional>
#include <optional>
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

// A connected raw socketpair, with the pipe's send buffer on both ends when asked; the benchmark
// is skipped when there is none.
class RawSocketpair {
public:
    RawSocketpair(benchmark::State& state, bool pipeBuffer) {
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, m_sockets) != 0) {
            m_sockets[0] = m_sockets[1] = -1;
            state.SkipWithError("socketpair failed");
            return;
        }
        if (!pipeBuffer) return;
        for (const int socket : m_sockets) {
            (void)::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &platform::kPipeSendBuffer,
                               sizeof(platform::kPipeSendBuffer));
        }
    }
    ~RawSocketpair() {
        for (const int socket : m_sockets) {
            if (socket >= 0) ::close(socket);
        }
    }
    RawSocketpair(const RawSocketpair&) = delete;
    RawSocketpair& operator=(const RawSocketpair&) = delete;
    bool Ok() const { return m_sockets[0] >= 0; }
    int Sending() const { return m_sockets[0]; }
    int Receiving() const { return m_sockets[1]; }

private:
    int m_sockets[2] = {-1, -1};
};

// A thread that sends `datagrams` once, in order, every time it is released; by default with one
// send() each on a socket. The list is set before a release; the thread sends a copy of it.
class DatagramSender {
public:
    using SendOne = std::function<bool(std::span<const std::uint8_t> datagram)>;
    explicit DatagramSender(SendOne send) : m_send(std::move(send)), m_thread([this] { Run(); }) {}
    explicit DatagramSender(int socket)
        : DatagramSender([socket](std::span<const std::uint8_t> datagram) {
              return ::send(socket, datagram.data(), datagram.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(datagram.size());
          }) {}
    ~DatagramSender() {
        m_stop = true;
        m_go.release();
        m_thread.join();
    }
    DatagramSender(const DatagramSender&) = delete;
    DatagramSender& operator=(const DatagramSender&) = delete;
    void Release() { m_go.release(); }

    std::vector<std::span<const std::uint8_t>> datagrams;

private:
    void Run() {
        for (;;) {
            m_go.acquire();
            if (m_stop) return;
            // A copy: the last send may reach the receiver, which then changes the list, before
            // this loop has looked at its end.
            const auto batch = datagrams;
            for (const auto datagram : batch) {
                if (!m_send(datagram)) return;
            }
        }
    }

    SendOne m_send;
    std::counting_semaphore<> m_go{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Appends the datagrams a raw socketpair moves where the pipe moves `message` framed: pieces of at
// most kPipePieceSize bytes, without markers.
void AppendPieces(std::vector<std::span<const std::uint8_t>>& datagrams, std::span<const std::uint8_t> message) {
    for (std::size_t offset = 0; offset < message.size(); offset += kPipePieceSize) {
        datagrams.push_back(message.subspan(offset, std::min(kPipePieceSize, message.size() - offset)));
    }
}

// Receives `count` datagrams; false when the socket failed.
bool ReceiveDatagrams(int socket, std::vector<std::uint8_t>& buffer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (::recv(socket, buffer.data(), buffer.size(), 0) <= 0) return false;
    }
    return true;
}

}  // namespace

// args: size, pipeBuffer (1: the pipe's send buffer), freshBuffers (1: every message is sent
// from a buffer of its own, written by this thread while the clock is stopped, as the framed
// client-to-server writer hands its buffers over; 0: one buffer sent over and over, which the
// sender reads from its own cache).
static void BM_RawSocketpair(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool freshBuffers = state.range(2) != 0;
    const int batch = BatchFor(size);
    const RawSocketpair sockets(state, state.range(1) != 0);
    if (!sockets.Ok()) return;
    const auto message = Message(size);
    std::vector<std::vector<std::uint8_t>> outgoing(static_cast<std::size_t>(batch));
    DatagramSender sender(sockets.Sending());
    for (int m = 0; m < batch && !freshBuffers; ++m) AppendPieces(sender.datagrams, message);
    std::vector<std::uint8_t> buffer(kPipePieceSize);
    const std::size_t count = ((size + kPipePieceSize - 1) / kPipePieceSize) * static_cast<std::size_t>(batch);
    for (auto _ : state) {
        if (freshBuffers) {
            state.PauseTiming();
            sender.datagrams.clear();
            for (auto& fresh : outgoing) {
                std::vector<std::uint8_t>().swap(fresh);
                fresh = message;
                AppendPieces(sender.datagrams, fresh);
            }
            state.ResumeTiming();
        }
        sender.Release();
        if (!ReceiveDatagrams(sockets.Receiving(), buffer, count)) {
            state.SkipWithError("recv failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * batch);
}
BENCHMARK(BM_RawSocketpair)
    ->ArgsProduct({{kWholePiece, k64KiB, k1MiB}, {0, 1}, {0, 1}})
    ->ArgNames({"", "pipeBuffer", "freshBuffers"})
    ->UseRealTime();

// What the framing's wire format costs by itself: the raw socketpair with the pipe's buffer moving
// the pipe messages the framing makes of each message, markers included, through the same two
// threads and plain calls as BM_RawSocketpair.
static void BM_RawFramingWire(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int batch = BatchFor(size);
    const RawSocketpair sockets(state, true);
    if (!sockets.Ok()) return;
    const auto message = Message(size);
    const auto pieces = PipePieces(message, false);
    DatagramSender sender(sockets.Sending());
    for (int m = 0; m < batch; ++m) sender.datagrams.insert(sender.datagrams.end(), pieces.begin(), pieces.end());
    std::vector<std::uint8_t> buffer(platform::kMaxPipeMessage);
    for (auto _ : state) {
        sender.Release();
        if (!ReceiveDatagrams(sockets.Receiving(), buffer, sender.datagrams.size())) {
            state.SkipWithError("recv failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * batch);
}
BENCHMARK(BM_RawFramingWire)->Arg(kWholePiece)->Arg(k64KiB)->Arg(k1MiB)->UseRealTime();

// What handing each message to another thread costs by itself: the raw socketpair with the pipe's
// buffer, read by a thread of its own that posts every whole message to this thread's loop and
// reads on, as the pipe client's reader does.
static void BM_RawHandOver(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int batch = BatchFor(size);
    const RawSocketpair sockets(state, true);
    if (!sockets.Ok()) return;
    const auto message = Message(size);
    platform::MessageLoop loop;
    int received = 0;
    const auto window = loop.CreateWindow([&](platform::WindowMessage&) {
        ++received;
        return std::int64_t{0};
    });
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(kPipePieceSize);
        std::size_t collected = 0;
        for (;;) {
            const ssize_t length = ::recv(sockets.Receiving(), buffer.data(), buffer.size(), 0);
            if (length <= 0) return;
            collected += static_cast<std::size_t>(length);
            if (collected < size) continue;
            collected = 0;
            platform::WindowMessage posted;
            posted.window = window;
            (void)loop.PostMessage(std::move(posted), [](std::optional<std::int64_t>) {});
        }
    });
    {
        DatagramSender sender(sockets.Sending());
        for (int m = 0; m < batch; ++m) AppendPieces(sender.datagrams, message);
        for (auto _ : state) {
            received = 0;
            sender.Release();
            while (received < batch) loop.PumpFor(100ms);
        }
    }
    ::shutdown(sockets.Receiving(), SHUT_RDWR);
    reader.join();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * batch);
}
BENCHMARK(BM_RawHandOver)->Arg(kWholePiece)->Arg(k64KiB)->Arg(k1MiB)->UseRealTime();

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
    DatagramSender sender(
        [&](std::span<const std::uint8_t> piece) { return client->Send(piece) == platform::PipeResult::Ok; });
    for (int m = 0; m < batch; ++m) AppendPieces(sender.datagrams, message);
    std::vector<std::uint8_t> buffer;
    const std::size_t expected = size * static_cast<std::size_t>(batch);
    for (auto _ : state) {
        sender.Release();
        std::size_t received = 0;
        while (received < expected) {
            if (server->Receive(buffer) != platform::PipeResult::Ok) {
                state.SkipWithError("receive failed");
                break;
            }
            received += buffer.size();
        }
    }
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
