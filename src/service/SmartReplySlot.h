#pragma once
// The hand-over of a disk health (SMART) reply from the record dispatcher on the main thread to the
// worker that asked the service for it and waits meanwhile. One request is pending at a time; a
// reply that arrives while nobody waits, or a second reply to the same request, is dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>

#include "core/Clock.h"
#include "service/HardwareRecords.h"

namespace tessel {

class SmartReplySlot {
    // Only Open makes waiters: a stray one would close another request's slot.
    struct OpenKey {
        explicit OpenKey() = default;
    };

public:
    /// A pending request: the reply is copied into the buffer it was opened with. Destroying it
    /// closes the slot, after which nothing is written to that buffer any more.
    class Waiter {
    public:
        Waiter(SmartReplySlot& slot, OpenKey) : m_slot(slot) {}
        ~Waiter();
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

        /// Waits until the reply is in the buffer (true) or `stop` is requested (false).
        bool Wait(std::stop_token stop);

        enum class Outcome { Replied, TimedOut, Stopped };
        /// Waits on `clock` until the reply is in the buffer, `limit` has passed or `stop` is
        /// requested, whichever comes first. A reply that comes at the same moment as the limit
        /// counts as a reply.
        Outcome WaitFor(Clock& clock, std::chrono::milliseconds limit, std::stop_token stop);

    private:
        SmartReplySlot& m_slot;
    };

    SmartReplySlot() = default;
    SmartReplySlot(const SmartReplySlot&) = delete;
    SmartReplySlot& operator=(const SmartReplySlot&) = delete;

    /// Worker, before it sends its request: makes `buffer` the destination of the next reply.
    /// Nothing when another request is still pending.
    std::optional<Waiter> Open(TSmartReply& buffer);

    /// Dispatcher: copies a reply of at least the reply size into the waiting buffer and wakes the
    /// worker. False (and nothing written) when the reply is short or no request waits for one.
    bool Deliver(std::span<const std::uint8_t> reply);

private:
    std::mutex m_mutex;
    std::condition_variable_any m_filled;
    TSmartReply* m_buffer = nullptr;  // set while a request is pending
    bool m_delivered = false;
    std::stop_source* m_wake = nullptr;  // set while a waiter waits on a clock
};

}  // namespace tessel
