#include "service/PipeServerConnection.h"

#include <utility>

#include "service/PipeFraming.h"

namespace tessel {

PipeServerConnection::PipeServerConnection(std::unique_ptr<platform::PipeConnection> connection, std::size_t maxMessage)
    : m_connection(std::move(connection)), m_reassembler(maxMessage) {}

std::unique_ptr<PipeServerConnection> PipeServerConnection::Accept(platform::PipeListener& listener,
                                                                   std::optional<std::chrono::milliseconds> timeout) {
    auto connection = listener.Accept(timeout);
    if (!connection) return nullptr;
    return std::make_unique<PipeServerConnection>(std::move(connection));
}

platform::PipeResult PipeServerConnection::SendPieces(std::span<const std::uint8_t> message, bool withMarkers) {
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

platform::PipeResult PipeServerConnection::Receive(std::span<const std::uint8_t>& message,
                                                   std::optional<std::chrono::milliseconds> timeout) {
    const auto end = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    for (;;) {
        std::optional<std::chrono::milliseconds> left;
        if (end) {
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
                message = std::as_const(m_reassembler).Single().Bytes();
                return platform::PipeResult::Ok;
            case PipeReassembler::Outcome::Message:
                message = std::as_const(m_reassembler).Completed().Bytes();
                return platform::PipeResult::Ok;
            case PipeReassembler::Outcome::None:
                break;
        }
    }
}

}  // namespace tessel
