#pragma once
// The service's end of one pipe connection, speaking the framing of TPipeClient: messages of any
// size in both directions, cut into pieces that each fit one pipe message.
//
// Send may be called from several threads at once (the pieces of one message are never mixed
// with another's); Receive from one thread at a time; Shutdown from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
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

    explicit PipeServerConnection(std::unique_ptr<platform::PipeConnection> connection,
                                  std::size_t maxMessage = kDefaultMaxMessage);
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

    /// Receives the next whole message; `message` views it until the next Receive. Closed when the
    /// peer left or after Shutdown; TimedOut when no whole message came in time (the part that came
    /// is kept for the next call).
    platform::PipeResult Receive(std::span<const std::uint8_t>& message,
                                 std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Ends the connection for both sides and wakes a Receive.
    void Shutdown() { m_connection->Shutdown(); }

    const platform::PeerCredentials& Peer() const { return m_connection->Peer(); }

private:
    platform::PipeResult SendPieces(std::span<const std::uint8_t> message, bool withMarkers);

    std::unique_ptr<platform::PipeConnection> m_connection;
    std::mutex m_sendMutex;
    PipeReassembler m_reassembler;
};

}  // namespace tessel
