/*
 * Sends and receives whole messages over one accepted pipe connection. Every send path builds its
 * pipe messages with PipePieces and holds m_sendMutex while they go out. Queue never waits: it
 * sends what the pipe takes now and copies the rest into a byte-limited queue, which each later
 * Queue or Flush drains first. After a failed queued send, m_failed makes every later Queue and
 * Flush return Closed. Receive feeds pipe messages into the reassembler until a whole message is
 * ready and returns a view of the reassembler's buffer.
 */
#include "service/PipeServerConnection.h"

#include <utility>
#include <vector>

#include "service/PipeFraming.h"

namespace tessel {

PipeServerConnection::PipeServerConnection(std::unique_ptr<platform::PipeConnection> connection, std::size_t maxMessage,
                                           std::size_t maxQueued)
    : m_connection(std::move(connection)), m_reassembler(maxMessage), m_maxQueued(maxQueued) {}

std::unique_ptr<PipeServerConnection> PipeServerConnection::Accept(platform::PipeListener& listener,
                                                                   std::optional<std::chrono::milliseconds> timeout) {
    auto connection = listener.Accept(timeout);
    if (!connection) return nullptr;
    // The connection gets the constructor's default limits for message and queue size.
    return std::make_unique<PipeServerConnection>(std::move(connection));
}

platform::PipeResult PipeServerConnection::SendPieces(std::span<const std::uint8_t> message, bool withMarkers) {
    // The pieces are views of `message` and of the static markers, so `message` must stay alive
    // until SendMany returns. The lock serialises this send with other sends and with queue
    // flushing.
    const auto pieces = PipePieces(message, withMarkers);
    std::lock_guard lock(m_sendMutex);
    return m_connection->SendMany(pieces);
}

platform::PipeResult PipeServerConnection::Send(std::span<const std::uint8_t> message) {
    return SendPieces(message, false);
}

platform::PipeResult PipeServerConnection::SendStream(std::span<const std::uint8_t> message) {
    return SendPieces(message, true);
}

PipeServerConnection::QueueResult PipeServerConnection::Queue(std::span<const std::uint8_t> message) {
    const auto pieces = PipePieces(message, false);
    std::lock_guard lock(m_sendMutex);
    // What waits goes first, as far as the pipe has room now.
    if (FlushLocked() == QueueResult::Closed) return QueueResult::Closed;
    std::size_t sent = 0;
    // When the queue still holds pieces, this message must not overtake them, so it is queued
    // whole with `sent` left at 0.
    if (m_queue.empty()) {
        // Nothing waits: the message goes straight into the pipe as far as it has room.
        const platform::PipeResult result = m_connection->SendAvailable(pieces, sent);
        if (result == platform::PipeResult::Ok) return QueueResult::Sent;
        if (result != platform::PipeResult::TimedOut) {
            m_failed = true;
            return QueueResult::Closed;
        }
    }
    std::size_t bytes = 0;
    for (std::size_t i = sent; i < pieces.size(); ++i) bytes += pieces[i].size();
    // Queued bytes never exceed m_maxQueued, so the subtraction cannot wrap. With a limit of 1000,
    // 900 bytes queued and 150 left to send, the result is Full and the queue is unchanged.
    if (bytes > m_maxQueued - m_queuedBytes) return QueueResult::Full;
    // Each piece is copied into its own buffer, which keeps pipe-message boundaries and frees the
    // caller's buffer.
    for (std::size_t i = sent; i < pieces.size(); ++i) m_queue.emplace_back(pieces[i].begin(), pieces[i].end());
    m_queuedBytes += bytes;
    return QueueResult::Queued;
}

PipeServerConnection::QueueResult PipeServerConnection::Flush() {
    std::lock_guard lock(m_sendMutex);
    return FlushLocked();
}

PipeServerConnection::QueueResult PipeServerConnection::FlushLocked() {
    if (m_failed) return QueueResult::Closed;
    while (!m_queue.empty()) {
        // A batch at a time, so that a long queue is not viewed whole at every call.
        constexpr std::size_t kBatch = 64;
        std::vector<std::span<const std::uint8_t>> batch;
        // The batch views elements of the deque, and none of them is popped until SendAvailable
        // has returned.
        for (std::size_t i = 0; i < m_queue.size() && i < kBatch; ++i) batch.emplace_back(m_queue[i]);
        std::size_t sent = 0;
        const platform::PipeResult result = m_connection->SendAvailable(batch, sent);
        // Only the pieces reported as sent leave the queue, and their bytes go back to the limit
        // that Queue checks.
        for (std::size_t i = 0; i < sent; ++i) {
            m_queuedBytes -= m_queue.front().size();
            m_queue.pop_front();
        }
        if (result == platform::PipeResult::TimedOut) return QueueResult::Queued;
        if (result != platform::PipeResult::Ok) {
            m_failed = true;
            return QueueResult::Closed;
        }
    }
    return QueueResult::Sent;
}

bool PipeServerConnection::HasQueued() const {
    std::lock_guard lock(m_sendMutex);
    return !m_queue.empty();
}

platform::PipeResult PipeServerConnection::Receive(std::span<const std::uint8_t>& message,
                                                   std::optional<std::chrono::milliseconds> timeout) {
    // The deadline covers the whole message rather than each pipe message. With a 100 ms timeout,
    // a piece received at 70 ms leaves the next receive 30 ms.
    const auto end = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    for (;;) {
        std::optional<std::chrono::milliseconds> left;
        if (end) {
            // Rounding up turns 0.4 ms into 1 ms instead of 0. A past deadline becomes 0.
            left = std::chrono::ceil<std::chrono::milliseconds>(*end - std::chrono::steady_clock::now());
            if (left->count() < 0) left = std::chrono::milliseconds(0);
        }
        // Each pipe message is received where it belongs: a piece at the end of its open message.
        const auto buffer = m_reassembler.ReceiveBuffer(platform::kMaxPipeMessage);
        std::size_t size = 0;
        const platform::PipeResult result = m_connection->ReceiveInto(buffer, size, left);
        if (result == platform::PipeResult::TooLarge) continue;  // dropped whole; the pipe goes on
        if (result != platform::PipeResult::Ok) return result;
        switch (m_reassembler.Received(size)) {
            case PipeReassembler::Outcome::Piece:
                // as_const selects the const overload. The view stays valid until a later Receive
                // delivers another single piece, because ReceiveBuffer does not touch Single().
                message = std::as_const(m_reassembler).Single().Bytes();
                return platform::PipeResult::Ok;
            case PipeReassembler::Outcome::Message:
                message = std::as_const(m_reassembler).Completed().Bytes();
                return platform::PipeResult::Ok;
            // A marker, or a piece of an open message, was taken. The loop receives again with the
            // time that is left.
            case PipeReassembler::Outcome::None:
                break;
        }
    }
}

}  // namespace tessel
