#pragma once
// The receiving half of the pipe framing: turns the pipe messages of one connection back into
// messages.
//
// A start marker opens a new multi-part message (dropping one that was still open, so a second
// start marker discards what came since the first); data then goes into it until an end marker
// completes it. An end marker with nothing open is ignored, and a marker of another kind drops
// the open message. Data that arrives with nothing open is a message of its own, also when it is
// 16 bytes that do not read as a marker.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "service/TFastMemStream.h"

namespace tessel {

class PipeReassembler {
public:
    enum class Outcome {
        None,     ///< nothing to deliver yet (a marker, or a piece of an open message)
        Piece,    ///< the pipe message itself is a whole message
        Message,  ///< a multi-part message is complete: see Completed()
    };

    /// A multi-part message that grows past `maxMessage` bytes is dropped whole: its later pieces
    /// and its end marker are swallowed.
    explicit PipeReassembler(std::size_t maxMessage = std::numeric_limits<std::size_t>::max());

    Outcome Take(std::span<const std::uint8_t> pipeMessage);

    /// The message completed by the last Take, rewound; valid until the next Take.
    TFastMemStream& Completed() { return m_completed; }
    const TFastMemStream& Completed() const { return m_completed; }

    /// True while a multi-part message is being collected (or dropped).
    bool Open() const { return m_isOpen || m_dropping; }

private:
    // The multi-part message being collected and the last one completed swap their memory, so a
    // run of large messages reuses two buffers instead of growing a new one for each.
    TFastMemStream m_open;
    bool m_isOpen = false;
    TFastMemStream m_completed;
    bool m_dropping = false;  // the open message grew too large
    std::size_t m_maxMessage;
};

}  // namespace tessel
