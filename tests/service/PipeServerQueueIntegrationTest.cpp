// The service's end of a pipe with a reader that is behind: Queue never waits for the reader, keeps
// what the pipe does not take up to its bound, and Flush delivers it whole and in order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/IpcPeerProcess.h"
#include "platform/Pipe.h"
#include "service/PipeServerConnection.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using platform::PipeResult;
using platform::test::kPeerWait;
using QueueResult = PipeServerConnection::QueueResult;

constexpr char kPipe[] = "QueueTest";

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + seed);
    return bytes;
}

struct QueueCase {
    const char* what;
    std::size_t messageSize;  // one pipe message, or many pieces between markers
    std::size_t maxQueued;
};

const QueueCase kQueueCases[] = {
    {"small records", 348, 64 * 1024},
    {"a record just short of pieces", 65534, 256 * 1024},
    {"records in pieces", 300 * 1024, 1024 * 1024},
};

class PipeServerQueue : public ::testing::TestWithParam<QueueCase> {
protected:
    void SetUp() override {
        m_listener = platform::PipeListener::Create(kPipe);
        ASSERT_TRUE(m_listener);
        m_client = platform::ConnectPipe(kPipe, kPeerWait);
        ASSERT_TRUE(m_client);
        auto accepted = m_listener->Accept(kPeerWait);
        ASSERT_TRUE(accepted);
        m_server = std::make_unique<PipeServerConnection>(std::move(accepted), PipeServerConnection::kDefaultMaxMessage,
                                                          GetParam().maxQueued);
        m_reader = std::make_unique<PipeServerConnection>(std::move(m_client));
    }

    test::ScopedRuntimeRoot m_root;
    std::unique_ptr<platform::PipeListener> m_listener;
    std::unique_ptr<platform::PipeConnection> m_client;
    std::unique_ptr<PipeServerConnection> m_server;
    std::unique_ptr<PipeServerConnection> m_reader;
};

TEST_P(PipeServerQueue, AReaderThatIsBehindNeverHoldsUpTheWriterAndGetsEverythingInOrder) {
    const QueueCase& c = GetParam();
    // The reader reads nothing: the pipe fills, then the queue, and then Queue says Full. Not one
    // call waits, or this loop would never end.
    std::vector<std::vector<std::uint8_t>> accepted;
    QueueResult last = QueueResult::Sent;
    for (int i = 0; i < 10000 && last != QueueResult::Full; ++i) {
        auto message = Pattern(c.messageSize, static_cast<std::uint8_t>(i));
        last = m_server->Queue(message);
        ASSERT_NE(last, QueueResult::Closed) << c.what;
        if (last != QueueResult::Full) accepted.push_back(std::move(message));
    }
    ASSERT_EQ(last, QueueResult::Full) << c.what << ": the queue has a bound";
    ASSERT_TRUE(m_server->HasQueued()) << c.what;

    // What the pipe held and what waited in the queue arrive whole and in order once the reader
    // reads; the message refused as Full is not among them.
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        (void)m_server->Flush();
        std::span<const std::uint8_t> message;
        ASSERT_EQ(m_reader->Receive(message, kPeerWait), PipeResult::Ok) << c.what << ": message " << i;
        ASSERT_TRUE(std::equal(message.begin(), message.end(), accepted[i].begin(), accepted[i].end()))
            << c.what << ": message " << i << " of " << accepted.size();
    }
    EXPECT_EQ(m_server->Flush(), QueueResult::Sent) << c.what;
    EXPECT_FALSE(m_server->HasQueued()) << c.what;

    // With room again, a record goes straight into the pipe.
    const auto next = Pattern(c.messageSize, 7);
    EXPECT_EQ(m_server->Queue(next), QueueResult::Sent) << c.what;
    std::span<const std::uint8_t> message;
    ASSERT_EQ(m_reader->Receive(message, kPeerWait), PipeResult::Ok);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), next.begin(), next.end())) << c.what;

    // A reader that left ends the queue.
    m_reader.reset();
    EXPECT_EQ(m_server->Queue(next), QueueResult::Closed) << c.what;
    EXPECT_EQ(m_server->Flush(), QueueResult::Closed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PipeServerQueue, ::testing::ValuesIn(kQueueCases));

}  // namespace
}  // namespace tessel
