#pragma once
// The service's end of one pipe connection, speaking the framing of TPipeClient: messages of any
// size in both directions, cut into pieces that each fit one pipe message.
//
// Send may be called from several threads at once (the pieces of one message are never mixed
// with another's); Receive from one thread at a time; Shutdown from any thread.
//
// A server that must not wait for any one client queues instead of sending: Queue sends what the
// pipe takes at once and keeps the rest, up to a bound, for Flush when the pipe has room again.
// Queue and Flush may run in two threads; they are not mixed with Send on one connection.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/Pipe.h"
#include "service/PipeReassembler.h"

namespace tessel {

class PipeServerConnection {
public:
    /// The largest message Receive puts together by default: requests of the program are small, so
    /// a client that sends more is not allowed to fill the service's memory.
    static constexpr std::size_t kDefaultMaxMessage = std::size_t{64} * 1024 * 1024;

    /// What Queue keeps by default for a reader that is behind: a whole detection and then some,
    /// on top of what the kernel holds for the pipe.
    static constexpr std::size_t kDefaultMaxQueued = std::size_t{512} * 1024;

    explicit PipeServerConnection(std::unique_ptr<platform::PipeConnection> connection,
                                  std::size_t maxMessage = kDefaultMaxMessage,
                                  std::size_t maxQueued = kDefaultMaxQueued);
    PipeServerConnection(const PipeServerConnection&) = delete;
    PipeServerConnection& operator=(const PipeServerConnection&) = delete;

    /// The next connection of `listener` (of this user's processes), or nothing on time-out or
    /// after the listener's Shutdown.
    static std::unique_ptr<PipeServerConnection> Accept(
        platform::PipeListener& listener, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Sends one message: whole when it is shorter than 65535 bytes, else between markers.
    platform::PipeResult Send(std::span<const std::uint8_t> message);
    /// Sends one message always between markers, as the client's WriteStream does.
    platform::PipeResult SendStream(std::span<const std::uint8_t> message);

    enum class QueueResult {
        Sent,    ///< the whole message went into the pipe
        Queued,  ///< part of it, or all, waits in the queue for Flush
        Full,    ///< the queue has no room for it: the reader has stopped reading
        Closed,  ///< the pipe ended or failed
    };
    /// Sends one message as Send does without ever waiting for the reader: what the pipe does not
    /// take now is queued behind what waits already. A message that would take the queue past
    /// `maxQueued` bytes is Full; the connection is then of no further use and is ended by the
    /// caller, as the reader may have part of the message.
    QueueResult Queue(std::span<const std::uint8_t> message);
    /// Sends what waits in the queue as far as the pipe takes it now: Sent when nothing waits any
    /// more, Queued when some still does (wait for NativeHandle() to poll writable), or Closed.
    QueueResult Flush();
    /// True while something waits in the queue.
    bool HasQueued() const;

    /// Receives the next whole message; `message` views it until the next Receive. Closed when the
    /// peer left or after Shutdown; TimedOut when no whole message came in time (the part that came
    /// is kept for the next call).
    platform::PipeResult Receive(std::span<const std::uint8_t>& message,
                                 std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Ends the connection for both sides and wakes a Receive.
    void Shutdown() { m_connection->Shutdown(); }

    const platform::PeerCredentials& Peer() const { return m_connection->Peer(); }
    /// For poll() together with other pipe ends.
    int NativeHandle() const { return m_connection->NativeHandle(); }

private:
    platform::PipeResult SendPieces(std::span<const std::uint8_t> message, bool withMarkers);
    QueueResult FlushLocked();

    std::unique_ptr<platform::PipeConnection> m_connection;
    mutable std::mutex m_sendMutex;
    PipeReassembler m_reassembler;
    // Whole pipe messages waiting for room in the pipe, oldest first; guarded by m_sendMutex.
    std::deque<std::vector<std::uint8_t>> m_queue;
    std::size_t m_queuedBytes = 0;
    std::size_t m_maxQueued;
    bool m_failed = false;
};

}  // namespace tessel
