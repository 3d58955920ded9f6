#pragma once
// The receiving half of the pipe framing: turns the pipe messages of one connection back into
// messages.
//
// A start marker opens a new multi-part message (dropping one that was still open, so a second
// start marker discards what came since the first); data then goes into it until an end marker
// completes it. An end marker with nothing open is ignored, and a marker of another kind drops
// the open message. Data that arrives with nothing open is a message of its own, also when it is
// 16 bytes that do not read as a marker.
//
// A reader receives each pipe message straight where it belongs (ReceiveBuffer, then Received):
// a piece of an open message at the end of that message, so nothing is copied to put it together;
// a marker is recognised there by its size and content and not kept.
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
        Piece,    ///< the pipe message itself is a whole message: see Single()
        Message,  ///< a multi-part message is complete: see Completed()
    };

    /// A multi-part message that grows past `maxMessage` bytes is dropped whole: its later pieces
    /// and its end marker are swallowed.
    explicit PipeReassembler(std::size_t maxMessage = std::numeric_limits<std::size_t>::max());

    /// Where the next pipe message, of at most `capacity` bytes, is to be received: the end of the
    /// open message, or a buffer of its own when none is open. Neither Single() nor Completed() is
    /// touched. Valid until Received.
    std::span<std::uint8_t> ReceiveBuffer(std::size_t capacity);
    /// Takes the pipe message of `size` bytes that was received into the last ReceiveBuffer. A
    /// Piece replaces Single() and a Message replaces Completed(): the caller must be done with the
    /// one replaced.
    Outcome Received(std::size_t size);

    /// Takes a pipe message from elsewhere (copying it in).
    Outcome Take(std::span<const std::uint8_t> pipeMessage);

    /// The message of one piece from the last Received or Take that returned Piece, rewound.
    TFastMemStream& Single() { return m_single; }
    const TFastMemStream& Single() const { return m_single; }
    /// The message completed by the last Received or Take that returned Message, rewound.
    TFastMemStream& Completed() { return m_completed; }
    const TFastMemStream& Completed() const { return m_completed; }

    /// True while a multi-part message is being collected (or dropped).
    bool Open() const { return m_isOpen || m_dropping; }

private:
    // The open message, the last one completed and the last single piece swap their memory, so a
    // run of messages reuses three buffers instead of growing a new one for each. With nothing
    // open, the next pipe message is received at the start of m_open's memory: it either opens a
    // message there or becomes the single piece.
    TFastMemStream m_open;
    bool m_isOpen = false;
    TFastMemStream m_completed;
    TFastMemStream m_single;
    bool m_dropping = false;  // the open message grew too large
    std::size_t m_maxMessage;
};

}  // namespace tessel
