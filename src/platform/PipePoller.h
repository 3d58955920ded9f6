#pragma once
/// Waits on many pipe ends at once, so that one thread serves every connection of a listener: a
/// client that stays idle, reads slowly or sends garbage then costs a slot in a table, never a
/// thread of its own, and never holds up the others.
///
/// The ends are named by their NativeHandle(); the poller owns none of them. Wait may run in one
/// thread while Wake is called from any other.
#include <chrono>
#include <optional>
#include <span>

#include "platform/UniqueFd.h"

namespace tessel::platform {

/// One end to wait for, and what was found.
struct PipeWatch {
    int handle = -1;        ///< NativeHandle() of a connection or a listener
    bool read = true;       ///< wait for a message, a connection or the end
    bool write = false;     ///< wait for room to send
    bool readable = false;  ///< set by Wait: a message, a connection, the end or an error waits
    bool writable = false;  ///< set by Wait: a send would not wait (or would fail at once)
};

class PipePoller {
public:
    PipePoller();
    PipePoller(const PipePoller&) = delete;
    PipePoller& operator=(const PipePoller&) = delete;

    /// Waits until one of `watches` is ready, Wake is called or `timeout` passes (none: forever),
    /// and sets each watch's result. True when the wait was woken by Wake (the wake is used up).
    bool Wait(std::span<PipeWatch> watches, std::optional<std::chrono::milliseconds> timeout);

    /// Ends a Wait in another thread, or the next one when none is waiting.
    void Wake();

private:
    UniqueFd m_wake;  // eventfd
};

}  // namespace tessel::platform
