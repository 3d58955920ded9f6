/*
 * Hands a disk health reply from the dispatcher to one waiting worker through a buffer pointer, a
 * delivered flag and an optional stop source, all guarded by one mutex. Open claims the slot and
 * returns a Waiter. Deliver decodes the reply, copies it into the buffer once, sets the flag,
 * requests the waiter's clock stop source and notifies the condition variable. The Waiter's
 * destructor clears all three, so a later Deliver finds no buffer and drops its reply.
 */
#include "service/SmartReplySlot.h"

#include <utility>

#include "base/Log.h"

namespace tessel {

SmartReplySlot::Waiter::~Waiter() {
    // Clearing the buffer under the lock means a Deliver that takes the lock afterwards drops its
    // reply instead of writing into a buffer whose owner may be gone.
    const std::lock_guard lock(m_slot.m_mutex);
    m_slot.m_buffer = nullptr;
    m_slot.m_delivered = false;
    m_slot.m_wake = nullptr;
}

bool SmartReplySlot::Waiter::Wait(std::stop_token stop) {
    std::unique_lock lock(m_slot.m_mutex);
    // The stop-token overload of wait returns the predicate's value, so a stop without a reply
    // gives false and an already delivered reply gives true at once.
    return m_slot.m_filled.wait(lock, std::move(stop), [this] { return m_slot.m_delivered; });
}

SmartReplySlot::Waiter::Outcome SmartReplySlot::Waiter::WaitFor(Clock& clock, std::chrono::milliseconds limit,
                                                                std::stop_token stop) {
    // The clock's wait ends early through a stop token: the reply and the caller's stop both
    // request this one.
    std::stop_source wake;
    {
        const std::lock_guard lock(m_slot.m_mutex);
        // A reply delivered before the wait begins is reported without touching the clock.
        if (m_slot.m_delivered) return Outcome::Replied;
        m_slot.m_wake = &wake;
    }
    {
        const std::stop_callback stopped(stop, [&wake] { wake.request_stop(); });
        clock.WaitFor(limit, wake.get_token());
    }
    const std::lock_guard lock(m_slot.m_mutex);
    m_slot.m_wake = nullptr;
    // The flag is checked before the stop, so a reply that raced the limit or the caller's stop
    // still counts as Replied.
    if (m_slot.m_delivered) return Outcome::Replied;
    return stop.stop_requested() ? Outcome::Stopped : Outcome::TimedOut;
}

std::optional<SmartReplySlot::Waiter> SmartReplySlot::Open(TSmartReply& buffer) {
    const std::lock_guard lock(m_mutex);
    if (m_buffer) return std::nullopt;
    m_buffer = &buffer;
    m_delivered = false;
    return std::optional<Waiter>(std::in_place, *this, OpenKey());
}

bool SmartReplySlot::Deliver(std::span<const std::uint8_t> reply) {
    const auto record = DecodeRecord<TSmartReply>(reply);
    if (!record) {
        TESSEL_TRACE("records", "disk health reply of " << reply.size() << " bytes is short, dropped");
        return false;
    }
    {
        const std::lock_guard lock(m_mutex);
        // After the first reply the worker reads its buffer without the lock: it is not written again.
        if (!m_buffer || m_delivered) {
            TESSEL_TRACE("records", "disk health reply with no request waiting, dropped");
            return false;
        }
        *m_buffer = *record;
        m_delivered = true;
        if (m_wake) m_wake->request_stop();
    }
    m_filled.notify_all();
    return true;
}

}  // namespace tessel
