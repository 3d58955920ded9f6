#include "service/PipeReassembler.h"

#include <utility>

#include "base/Log.h"
#include "service/PipeFraming.h"

namespace tessel {

PipeReassembler::PipeReassembler(std::size_t maxMessage) : m_maxMessage(maxMessage) {}

PipeReassembler::Outcome PipeReassembler::Take(std::span<const std::uint8_t> pipeMessage) {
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
    if (!m_isOpen) return Outcome::Piece;
    if (pipeMessage.size() > m_maxMessage - m_open.Size()) {
        TESSEL_TRACE("pipe", "dropping a message longer than " << m_maxMessage << " bytes");
        m_isOpen = false;
        m_dropping = true;
        return Outcome::None;
    }
    m_open.Write(pipeMessage);
    return Outcome::None;
}

}  // namespace tessel
