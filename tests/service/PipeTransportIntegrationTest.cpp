#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "platform/IpcPeerProcess.h"
#include "platform/MessageLoop.h"
#include "platform/Pipe.h"
#include "service/EPipeException.h"
#include "service/PipeFraming.h"
#include "service/PipeServerConnection.h"
#include "service/TPipeClient.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::PipeResult;
using platform::test::IpcPeerProcess;
using platform::test::kPeerWait;
using namespace std::chrono_literals;

constexpr const char* kPipe = "kestrixservice";

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 65521 + seed);
    return bytes;
}

Bytes Content(const TFastMemStream& stream) {
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

// A server of the pipe on a thread of this process: accepts one client and runs `serve` with it.
class ServerThread {
public:
    ServerThread(std::string_view name, std::function<void(PipeServerConnection&)> serve)
        : m_listener(platform::PipeListener::Create(name)) {
        if (!m_listener) return;
        m_thread = std::thread([this, serve = std::move(serve)] {
            auto connection = PipeServerConnection::Accept(*m_listener, kPeerWait);
            if (!connection) return;
            {
                std::lock_guard lock(m_mutex);
                m_connection = connection.get();
            }
            serve(*connection);
            std::lock_guard lock(m_mutex);
            m_connection = nullptr;
        });
    }
    ~ServerThread() {
        if (!m_listener) return;
        m_listener->Shutdown();
        {
            std::lock_guard lock(m_mutex);
            if (m_connection) m_connection->Shutdown();
        }
        m_thread.join();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    bool Listening() const { return m_listener != nullptr; }

private:
    std::unique_ptr<platform::PipeListener> m_listener;
    std::mutex m_mutex;
    PipeServerConnection* m_connection = nullptr;
    std::thread m_thread;
};

void Echo(PipeServerConnection& connection) {
    std::span<const std::uint8_t> message;
    while (connection.Receive(message) == PipeResult::Ok) {
        if (connection.Send(message) != PipeResult::Ok) return;
    }
}

class PipeTransport : public ::testing::Test {
protected:
    PipeTransport() {
        m_client.SetPipeName(kPipe);
        m_client.SetOnPipeMessage(
            [this](TPipeClient&, TPipeHandle, TFastMemStream& stream) { m_messages.push_back(Content(stream)); });
        m_client.SetOnPipeDisconnect([this](TPipeClient& sender, TPipeHandle) {
            EXPECT_FALSE(sender.Connected());
            ++m_disconnects;
        });
        m_client.SetOnPipeError([this](TPipeClient&, TPipeHandle, TPipeContext context, PipeResult) {
            EXPECT_EQ(context, TPipeContext::pcWorker);
            ++m_errors;
        });
    }

    // Pumps this thread's loop until `done` holds; false when it does not within the bound.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kPeerWait;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            m_loop.PumpFor(10ms);
        }
        return true;
    }

    test::ScopedRuntimeRoot m_root;
    platform::MessageLoop m_loop;
    TPipeClient m_client{m_loop};
    std::vector<Bytes> m_messages;
    int m_disconnects = 0;
    int m_errors = 0;
};

TEST_F(PipeTransport, MessagesOfAnySizeCrossWholeBothWays) {
    const auto peer = IpcPeerProcess::Start("framed_pipe_peer", {"echo", kPipe});
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->ReadLine(), "ready");
    std::uint64_t sentBytes = 0;
    m_client.SetOnPipeSent([&](TPipeClient&, TPipeHandle, std::uint32_t size) { sentBytes += size; });
    ASSERT_TRUE(m_client.Connect(5000));
    EXPECT_TRUE(m_client.Connected());

    const Bytes tenMegabytes = Pattern(std::size_t{10} * 1024 * 1024, 1);
    const std::vector<Bytes> sent = {tenMegabytes, Bytes{}, Pattern(65534, 2), Pattern(16, 3), Pattern(65535, 4)};
    ASSERT_TRUE(m_client.Write(sent[0]));
    ASSERT_TRUE(m_client.WriteStream(TFastMemStream()));  // waits until the queue drained
    EXPECT_TRUE(m_client.WriteQueue().Empty());
    Bytes handedOver = sent[2];  // queued without a copy
    ASSERT_TRUE(m_client.Write(std::move(handedOver)));
    EXPECT_TRUE(handedOver.empty());
    for (std::size_t i = 3; i < sent.size(); ++i) ASSERT_TRUE(m_client.Write(sent[i]));

    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() >= sent.size(); }));
    ASSERT_EQ(m_messages.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(m_messages[i] == sent[i]) << "message " << i;
    EXPECT_TRUE(m_client.MessageReceived());

    // Every pipe message written was reported: the bytes plus two markers for each message cut
    // into pieces (and for the stream).
    ASSERT_TRUE(PumpUntil([&] { return sentBytes == 10 * 1024 * 1024 + 65534 + 16 + 65535 + 3 * 2 * 16; }));
    EXPECT_EQ(m_errors, 0);
    EXPECT_EQ(m_disconnects, 0);
}

// A server that sends a message without end (a start marker, then pieces) must not make the
// client hold it: past its limit the message is dropped whole, once logged, and the pipe goes on.
TEST_F(PipeTransport, AMessageOverTheLimitIsDroppedWholeAndThePipeGoesOn) {
    std::vector<std::string> warnings;
    log::SetSink([&](std::string_view line) {
        if (line.find("refused") != std::string_view::npos) warnings.emplace_back(line);
    });
    const ServerThread server(kPipe, Echo);
    ASSERT_TRUE(server.Listening());
    m_client.SetMaxMessage(std::size_t{1024} * 1024);
    ASSERT_TRUE(m_client.Connect(5000));

    const std::vector<Bytes> sent = {Pattern(std::size_t{1024} * 1024 + 1, 1), Pattern(std::size_t{1024} * 1024, 2),
                                     Pattern(100, 3)};
    for (const Bytes& message : sent) ASSERT_TRUE(m_client.Write(message));
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() >= 2; }));
    log::SetSink({});
    ASSERT_EQ(m_messages.size(), 2u) << "the message one byte over the limit is dropped";
    EXPECT_TRUE(m_messages[0] == sent[1]) << "a message of exactly the limit passes";
    EXPECT_TRUE(m_messages[1] == sent[2]);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(m_errors, 0);
}

TEST_F(PipeTransport, DataThatReadsAsAMarkerCrossesAsData) {
    const auto peer = IpcPeerProcess::Start("framed_pipe_peer", {"echo", kPipe});
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->ReadLine(), "ready");
    ASSERT_TRUE(m_client.Connect(5000));

    // A message that is a start marker's bytes, and a stream whose last piece is an end marker's.
    const auto start = EncodePipeMarker(kStartMarker);
    const auto end = EncodePipeMarker(kEndMarker);
    const Bytes lookalike(start.begin(), start.end());
    Bytes streamed = Pattern(65534, 5);
    streamed.insert(streamed.end(), end.begin(), end.end());
    TFastMemStream stream;
    stream.Write(streamed);
    ASSERT_TRUE(m_client.Write(lookalike));
    ASSERT_TRUE(m_client.WriteStream(stream));
    ASSERT_TRUE(m_client.Write(Pattern(3, 6)));

    // The peer sends each back with its own framing, so both directions carry them.
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() >= 3; }));
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_TRUE(m_messages[0] == lookalike);
    EXPECT_TRUE(m_messages[1] == streamed);
    EXPECT_TRUE(m_messages[2] == Pattern(3, 6));
}

TEST_F(PipeTransport, ASlowHandlerGetsEveryMessageOfABurstIntactAndInOrder) {
    // The reader runs ahead of a slow handler: the streams it hands over must not be refilled
    // while their handler still reads them.
    std::vector<Bytes> sent;
    for (std::size_t i = 0; i < 24; ++i) {
        const std::size_t sizes[] = {100, 70000, 65534, 200000, 16, 1};
        sent.push_back(Pattern(sizes[i % std::size(sizes)], static_cast<std::uint8_t>(i)));
    }
    ServerThread server(kPipe, [&](PipeServerConnection& connection) {
        for (const auto& message : sent) {
            if (connection.Send(message) != PipeResult::Ok) return;
        }
        std::span<const std::uint8_t> ignored;
        (void)connection.Receive(ignored);  // stays until the client leaves
    });
    ASSERT_TRUE(server.Listening());
    m_client.SetOnPipeMessage([this](TPipeClient&, TPipeHandle, TFastMemStream& stream) {
        EXPECT_EQ(stream.Position(), 0u);
        const Bytes before = Content(stream);
        std::this_thread::sleep_for(2ms);  // lets the reader fill what it may meanwhile
        EXPECT_TRUE(Content(stream) == before) << "message " << m_messages.size() << " changed in its handler";
        m_messages.push_back(before);
    });
    ASSERT_TRUE(m_client.Connect(5000));
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() >= sent.size(); }));
    ASSERT_EQ(m_messages.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(m_messages[i] == sent[i]) << "message " << i;
    m_client.Disconnect();
    EXPECT_EQ(m_errors, 0);
}

// A server that keeps every message until the client leaves.
class SinkServer {
public:
    explicit SinkServer(std::string_view name)
        : m_server(name, [this](PipeServerConnection& connection) {
              std::span<const std::uint8_t> message;
              while (connection.Receive(message) == PipeResult::Ok) {
                  std::lock_guard lock(m_mutex);
                  m_received.emplace_back(message.begin(), message.end());
              }
          }) {}
    bool Listening() const { return m_server.Listening(); }
    std::size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }
    Bytes At(std::size_t index) {
        std::lock_guard lock(m_mutex);
        return m_received.at(index);
    }

private:
    std::mutex m_mutex;
    std::vector<Bytes> m_received;
    ServerThread m_server;
};

// Writes for the throttle tests: large enough that the queue fills quickly, small enough to be
// one pipe message each.
constexpr std::size_t kThrottleBuffer = 60000;

class PipeThrottle : public PipeTransport {
protected:
    // Connects with OnPipeSent assigned: the worker then waits for this thread after every write,
    // so nothing leaves the queue while this thread does not pump. Returns when the worker has
    // taken the first buffer and waits.
    void ConnectFrozen() {
        m_client.SetOnPipeSent([this](TPipeClient&, TPipeHandle, std::uint32_t) { ++m_sent; });
        m_client.SetMemoryThrottle(kThrottle);
        ASSERT_TRUE(m_client.Connect(5000));
        ASSERT_TRUE(m_client.Write(Pattern(kThrottleBuffer, 0)));
        const auto end = std::chrono::steady_clock::now() + kPeerWait;
        while (m_client.WriteQueue().DataSize() != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), end);
            std::this_thread::sleep_for(1ms);
        }
        m_queued = 1;
    }

    // Queues buffers until the queue holds more than the throttle; no write may wait meanwhile.
    void FillPastTheThrottle() {
        while (m_client.WriteQueue().DataSize() <= kThrottle) {
            ASSERT_TRUE(m_client.Write(Pattern(kThrottleBuffer, static_cast<std::uint8_t>(m_queued))));
            ++m_queued;
        }
        ASSERT_EQ(m_sent, 0);
    }

    // Everything queued reached the server whole and in order.
    void ExpectAllReceived() {
        ASSERT_TRUE(PumpUntil([&] { return m_sink.Count() == static_cast<std::size_t>(m_queued); }));
        for (int i = 0; i < m_queued; ++i) {
            ASSERT_TRUE(m_sink.At(i) == Pattern(kThrottleBuffer, static_cast<std::uint8_t>(i))) << i;
        }
        EXPECT_EQ(m_errors, 0);
    }

    static constexpr std::uint32_t kThrottle = 4'000'000;  // far more than a socket buffers
    SinkServer m_sink{kPipe};
    std::atomic<int> m_sent{0};
    int m_queued = 0;
};

TEST_F(PipeThrottle, AWriterOverTheThrottleWaitsUntilTheQueueHasDrained) {
    ASSERT_TRUE(m_sink.Listening());
    ASSERT_NO_FATAL_FAILURE(ConnectFrozen());
    ASSERT_NO_FATAL_FAILURE(FillPastTheThrottle());
    const int queuedBefore = m_queued;

    // On the creating thread the wait pumps, which lets the worker go on.
    ASSERT_TRUE(m_client.Write(Pattern(kThrottleBuffer, static_cast<std::uint8_t>(m_queued))));
    ++m_queued;
    // It waited for the whole queue, not just until it was under the throttle: everything queued
    // before was taken (all but the last already reported as written), and at most its own buffer
    // was queued when it returned.
    EXPECT_GE(m_sent, queuedBefore - 1);
    EXPECT_LE(m_client.WriteQueue().DataSize(), static_cast<std::int64_t>(kThrottleBuffer + 28));
    ExpectAllReceived();
}

TEST_F(PipeThrottle, AFlushOnAnotherThreadWaitsForTheWholeQueue) {
    ASSERT_TRUE(m_sink.Listening());
    ASSERT_NO_FATAL_FAILURE(ConnectFrozen());
    std::atomic<bool> flushing{false};
    int queuedBefore = 0;
    int sentWhenReturned = -1;
    std::atomic<std::int64_t> sizeWhenReturned{-1};
    std::thread writer([&] {
        FillPastTheThrottle();
        queuedBefore = m_queued;
        flushing = true;
        m_client.FlushPipeBuffers();  // blocks: this thread cannot pump the creating thread's loop
        sentWhenReturned = m_sent;
        sizeWhenReturned = m_client.WriteQueue().DataSize();
    });
    const auto end = std::chrono::steady_clock::now() + kPeerWait;
    while (!flushing && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(PumpUntil([&] { return sizeWhenReturned >= 0; }));
    writer.join();
    EXPECT_GE(sentWhenReturned, queuedBefore - 1);
    EXPECT_EQ(sizeWhenReturned, 0);
    ExpectAllReceived();
}

TEST_F(PipeTransport, ADisconnectInsideTheMessageHandlerWaitsForTheHandlerToReturn) {
    ServerThread server(kPipe, Echo);
    ASSERT_TRUE(server.Listening());
    int handled = 0;
    bool connectedAfterCall = false;
    int disconnectsInHandler = -1;
    m_client.SetOnPipeMessage([&](TPipeClient& sender, TPipeHandle pipe, TFastMemStream& stream) {
        ++handled;
        EXPECT_EQ(pipe, sender.Pipe());
        sender.Disconnect();
        connectedAfterCall = sender.Connected();
        disconnectsInHandler = m_disconnects;
        // The stream is still there to read: the worker has not gone on.
        EXPECT_EQ(Content(stream), (Bytes{'b', 'y', 'e'}));
    });
    ASSERT_TRUE(m_client.Connect(5000));
    ASSERT_TRUE(m_client.Write(Bytes{'b', 'y', 'e'}));

    ASSERT_TRUE(PumpUntil([&] { return m_disconnects > 0; }));
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(connectedAfterCall);
    EXPECT_EQ(disconnectsInHandler, 0);
    EXPECT_FALSE(m_client.Connected());
    EXPECT_EQ(m_client.Pipe(), kInvalidPipeHandle);
    EXPECT_EQ(m_errors, 0);
    m_loop.PumpFor(50ms);
    EXPECT_EQ(m_disconnects, 1);
}

TEST_F(PipeTransport, APeerThatVanishesEndsInDisconnectWithoutAnError) {
    const auto peer = IpcPeerProcess::Start("framed_pipe_peer", {"hold", kPipe});
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->ReadLine(), "ready");
    ASSERT_TRUE(m_client.Connect(5000));
    ASSERT_EQ(peer->ReadLine(), "connected");
    ASSERT_TRUE(m_client.Write(Pattern(100000, 9)));  // a write may be under way as it goes

    peer->Kill();
    ASSERT_TRUE(PumpUntil([&] { return m_disconnects > 0; }));
    EXPECT_EQ(m_disconnects, 1);
    EXPECT_EQ(m_errors, 0);
    EXPECT_FALSE(m_client.Connected());
    EXPECT_TRUE(m_client.WriteQueue().Empty());
    EXPECT_FALSE(m_client.Write(Bytes{1}));  // nothing is kept for a pipe that is gone
    EXPECT_TRUE(m_client.WriteQueue().Empty());
}

TEST_F(PipeTransport, ADisconnectAskedForEndsWithoutAnErrorAndCanBeFollowedByAConnect) {
    ServerThread server(kPipe, Echo);
    ASSERT_TRUE(server.Listening());
    ASSERT_TRUE(m_client.Connect(5000));
    ASSERT_TRUE(m_client.Write(Bytes{1, 2, 3}));
    ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
    m_client.Disconnect();
    EXPECT_EQ(m_disconnects, 1);  // delivered while Disconnect waited
    EXPECT_EQ(m_errors, 0);
    EXPECT_FALSE(m_client.Connected());
    m_client.Disconnect();  // nothing left to do
    EXPECT_EQ(m_disconnects, 1);
    ServerThread again("kestrixservice2", Echo);
    m_client.SetPipeName("kestrixservice2");
    ASSERT_TRUE(m_client.Connect(5000));
    ASSERT_TRUE(m_client.Write(Bytes{4}));
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() == 2; }));
    EXPECT_EQ(m_messages[1], Bytes{4});
}

// Runs `change` and expects the refusal `text`.
void ExpectRefusal(const std::function<void()>& change, const std::string& text) {
    try {
        change();
        ADD_FAILURE() << "not refused: " << text;
    } catch (const EPipeException& refusal) {
        EXPECT_EQ(std::string(refusal.what()), text);
    }
}

TEST_F(PipeTransport, MisuseIsRefusedWithEPipeException) {
    const std::string connected = "Cannot change property when client is connected!";
    const std::string invalid = "Invalid pipe name specified!";
    TPipeClient fresh(m_loop);
    EXPECT_EQ(fresh.PipeName(), "PipeServer");
    EXPECT_EQ(fresh.ServerName(), "");
    EXPECT_EQ(fresh.MemoryThrottle(), 10240000u);
    ExpectRefusal([&] { fresh.SetPipeName(""); }, invalid);
    ExpectRefusal([&] { fresh.SetPipeName("Global\\kestrixservice"); }, invalid);
    ExpectRefusal([&] { fresh.SetPipeName(std::string(257, 'p')); }, invalid);
    fresh.SetPipeName(std::string(256, 'p'));
    EXPECT_EQ(fresh.PipeName(), std::string(256, 'p'));
    EXPECT_FALSE(fresh.Write(Bytes{1}));  // not connected: refused quietly

    ServerThread server(kPipe, Echo);
    ASSERT_TRUE(server.Listening());
    // An open pipe without a worker counts as connected for the properties.
    ASSERT_TRUE(m_client.Connect(5000, false));
    EXPECT_FALSE(m_client.Connected());
    EXPECT_NE(m_client.Pipe(), kInvalidPipeHandle);
    ExpectRefusal([&] { m_client.SetPipeName("other"); }, connected);
    ExpectRefusal([&] { m_client.SetServerName("."); }, connected);
    EXPECT_FALSE(m_client.Write(Bytes{1}));

    ASSERT_TRUE(m_client.Connect(5000));  // starts the worker on the open pipe
    EXPECT_TRUE(m_client.Connected());
    ExpectRefusal([&] { m_client.SetPipeName(""); }, connected);  // the connection is checked first
    ExpectRefusal([&] { m_client.SetServerName("Kestrix"); }, connected);
    EXPECT_EQ(m_client.PipeName(), kPipe);

    // Connecting from a thread that is not the creating thread would leave the events nowhere to go.
    std::thread other([&] {
        ExpectRefusal([&] { fresh.Connect(100); },
                      "The notify window and the component window do not exist in the same thread!");
    });
    other.join();
    EXPECT_EQ(fresh.Pipe(), kInvalidPipeHandle);

    m_client.Disconnect();
    m_client.SetPipeName("other");
    m_client.SetServerName("another-computer");
    EXPECT_FALSE(m_client.Connect(100));  // pipes never reach another computer
    EXPECT_EQ(m_errors, 0);
}

}  // namespace
}  // namespace tessel
