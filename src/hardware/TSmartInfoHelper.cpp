/*
 * Runs disk-health requests on a worker thread, one at a time. Request queues a drive number with
 * the asking window. The worker opens the reply slot, posts to the helper's own window so the send
 * callback runs on the loop's thread, waits up to replyLimit, and posts the result to the asking
 * window. Withdraw drops queued requests of a window but not one in progress.
 */
#include "hardware/TSmartInfoHelper.h"

#include <algorithm>

#include "base/Log.h"

namespace tessel {

namespace {

// Posted to the helper's own window: wParam is the drive number.
constexpr std::uint32_t kSendRequestMessage = platform::WM_USER + 0xB0;

}  // namespace

TSmartInfoHelper::TSmartInfoHelper(Context context)
    : m_context(std::move(context)), m_clock(m_context.clock ? *m_context.clock : DefaultClock()) {
    // The window is made before the thread starts, because Execute posts to m_sender.
    m_sender = m_context.loop->CreateWindow([this](platform::WindowMessage& message) { return OnMessage(message); });
    m_worker = std::jthread([this](const std::stop_token& stop) { Execute(stop); });
}

TSmartInfoHelper::~TSmartInfoHelper() {
    // The worker is stopped and joined before its target window is destroyed.
    m_worker.request_stop();
    if (m_worker.joinable()) m_worker.join();
    m_context.loop->DestroyWindow(m_sender);
}

void TSmartInfoHelper::Request(std::int32_t driveNumber, platform::WindowHandle window) {
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({driveNumber, window});
    }
    TESSEL_TRACE("hardware", "disk health of drive " << driveNumber << " asked by window " << window);
    m_work.notify_all();
}

void TSmartInfoHelper::Withdraw(platform::WindowHandle window) {
    const std::lock_guard lock(m_mutex);
    // A request already taken by the worker is unaffected; its result is still posted.
    std::erase_if(m_queue, [window](const Pending& pending) { return pending.window == window; });
}

std::size_t TSmartInfoHelper::Queued() const {
    const std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::int64_t TSmartInfoHelper::OnMessage(platform::WindowMessage& message) {
    if (message.message == kSendRequestMessage && m_context.send) {
        m_context.send(static_cast<std::int32_t>(static_cast<std::uint32_t>(message.wParam)));
    }
    return 0;
}

void TSmartInfoHelper::Execute(const std::stop_token& stop) {
    while (true) {
        Pending pending{};
        {
            std::unique_lock lock(m_mutex);
            // Returns false only when a stop is requested while the queue is empty; a stop with
            // queued work still takes the next entry, and WaitFor then sees the stop.
            if (!m_work.wait(lock, stop, [this] { return !m_queue.empty(); })) return;
            pending = m_queue.front();
            m_queue.pop_front();
        }
        // Made even when the slot is busy, so the requester always gets a reply message, with
        // answered false.
        auto result = std::make_unique<SmartTableResult>();
        result->driveNumber = pending.driveNumber;
        {
            auto waiter = m_context.slot->Open(*result->reply);
            if (!waiter) {
                TESSEL_WARN("hardware", "disk health reply slot busy; drive " << pending.driveNumber << " not asked");
            } else {
                // The slot is open before the request leaves, so the reply cannot come first.
                m_context.loop->PostMessage(m_sender, kSendRequestMessage,
                                            static_cast<std::uint32_t>(pending.driveNumber));
                const auto outcome = waiter->WaitFor(m_clock, m_context.replyLimit, stop);
                // A stop returns without posting, so the asking window gets no message for this
                // drive.
                if (outcome == SmartReplySlot::Waiter::Outcome::Stopped) return;
                result->answered = outcome == SmartReplySlot::Waiter::Outcome::Replied;
                if (!result->answered) {
                    TESSEL_WARN("hardware", "no disk health reply for drive " << pending.driveNumber << " in time");
                }
            }
        }
        // The waiter is closed: a late reply is dropped and the buffer is the message's alone.
        m_context.loop->PostMessage(pending.window, kSmartReplyMessage, 0, 0, std::move(result));
    }
}

}  // namespace tessel
