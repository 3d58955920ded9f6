#include "service/PipeReassembler.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "service/PipeFraming.h"

namespace tessel {

PipeReassembler::PipeReassembler(std::size_t maxMessage) : m_maxMessage(maxMessage) {}

std::span<std::uint8_t> PipeReassembler::ReceiveBuffer(std::size_t capacity) {
    // A message being dropped keeps nothing, and with none open the pipe message goes first.
    if (!m_isOpen) m_open.SetSize(0);
    return m_open.Tail(capacity);
}

PipeReassembler::Outcome PipeReassembler::Received(std::size_t size) {
    // The pipe message lies just past the end of m_open, where ReceiveBuffer pointed.
    const std::span<const std::uint8_t> pipeMessage = m_open.Tail(size);
    if (const auto kind = DecodePipeMarker(pipeMessage)) {
        const bool wasOpen = m_isOpen;
        m_isOpen = false;
        m_dropping = false;
        if (*kind == kStartMarker) {
            if (wasOpen) TESSEL_TRACE("pipe", "a start marker dropped a message of " << m_open.Size() << " bytes");
            m_open.SetSize(0);
            m_isOpen = true;
            return Outcome::None;
        }
        if (*kind == kEndMarker && wasOpen) {
            std::swap(m_open, m_completed);
            m_completed.SetPosition(0);
            return Outcome::Message;
        }
        return Outcome::None;
    }
    if (m_dropping) return Outcome::None;
    if (!m_isOpen) {
        // The piece sits at the start of m_open's memory: it becomes the single message.
        m_open.Extend(size);
        std::swap(m_open, m_single);
        m_single.SetPosition(0);
        m_open.SetSize(0);
        return Outcome::Piece;
    }
    if (size > m_maxMessage - m_open.Size()) {
        TESSEL_WARN("pipe", "a message longer than " << m_maxMessage << " bytes is refused and dropped");
        m_isOpen = false;
        m_dropping = true;
        m_open.SetSize(0);
        return Outcome::None;
    }
    m_open.Extend(size);
    return Outcome::None;
}

PipeReassembler::Outcome PipeReassembler::Take(std::span<const std::uint8_t> pipeMessage) {
    const auto buffer = ReceiveBuffer(pipeMessage.size());
    std::copy(pipeMessage.begin(), pipeMessage.end(), buffer.begin());
    return Received(pipeMessage.size());
}

}  // namespace tessel
