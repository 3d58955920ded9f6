#include "platform/MessageLoop.h"

#include <future>
#include <random>

#include "base/Log.h"

namespace tessel::platform {

MessageLoop::MessageLoop(std::function<void()> wake)
    : m_thread(std::this_thread::get_id()), m_wake(std::move(wake)), m_nextSeed(std::random_device{}()) {}

MessageLoop::~MessageLoop() {
    std::deque<Queued> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_queue);
        m_windows.clear();
    }
    // Waiting senders learn that nobody will answer; parameters go with their messages.
    for (auto& item : left) {
        if (item.completion) item.completion(std::nullopt);
    }
}

WindowHandle MessageLoop::CreateWindow(MessageHandler handler) {
    std::lock_guard lock(m_mutex);
    std::minstd_rand random(m_nextSeed);
    WindowHandle handle = 0;
    // Handles stay positive as 32-bit signed values: some shared blocks store them as int32.
    do {
        handle = static_cast<WindowHandle>(random() & 0x7FFFFFFF);
    } while (handle == 0 || m_windows.contains(handle));
    m_nextSeed = static_cast<std::uint32_t>(random());
    m_windows.emplace(handle, std::make_shared<MessageHandler>(std::move(handler)));
    return handle;
}

bool MessageLoop::CreateWindowWithHandle(WindowHandle handle, MessageHandler handler) {
    if (handle == 0) return false;
    std::lock_guard lock(m_mutex);
    return m_windows.emplace(handle, std::make_shared<MessageHandler>(std::move(handler))).second;
}

void MessageLoop::DestroyWindow(WindowHandle window) {
    std::lock_guard lock(m_mutex);
    m_windows.erase(window);
}

bool MessageLoop::IsWindow(WindowHandle window) const {
    std::lock_guard lock(m_mutex);
    return m_windows.contains(window);
}

bool MessageLoop::PostMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                              std::unique_ptr<MessageParameter> parameter) {
    WindowMessage posted;
    posted.window = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    posted.parameter = std::move(parameter);
    return PostMessage(std::move(posted), nullptr);
}

bool MessageLoop::PostMessage(WindowMessage message, MessageCompletion completion) {
    TESSEL_TRACE("messages", "post 0x" << std::hex << message.message << " to 0x" << message.window << " wParam 0x"
                                       << message.wParam << " lParam 0x" << message.lParam);
    Queued item;
    item.message = std::move(message);
    item.completion = std::move(completion);
    if (!Enqueue(std::move(item), true)) {
        TESSEL_TRACE("messages", "post to a missing window dropped");
        return false;
    }
    return true;
}

// Queues under one lock with the window check, so a post costs one lock round trip. A refused
// item goes out of scope here, and its parameter with it.
bool MessageLoop::Enqueue(Queued item, bool requireWindow) {
    item.queuedAt = std::chrono::steady_clock::now();
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (requireWindow && !m_windows.contains(item.message.window)) return false;
        m_queue.push_back(std::move(item));
        if (!m_wakePending) {
            m_wakePending = true;
            wake = true;
        }
    }
    m_arrived.notify_all();
    if (wake && m_wake) m_wake();
    return true;
}

std::int64_t MessageLoop::Deliver(WindowMessage& message, bool& delivered) {
    std::shared_ptr<MessageHandler> handler;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_windows.find(message.window);
        if (found != m_windows.end()) handler = found->second;
    }
    delivered = handler != nullptr;
    if (!handler) return 0;
    return (*handler)(message);
}

std::optional<std::int64_t> MessageLoop::SendMessage(WindowHandle window, WindowMessage message,
                                                     std::optional<std::chrono::milliseconds> timeout) {
    message.window = window;
    if (OnLoopThread()) {
        bool delivered = false;
        const std::int64_t result = Deliver(message, delivered);
        if (!delivered) return std::nullopt;
        return result;
    }
    auto promise = std::make_shared<std::promise<std::optional<std::int64_t>>>();
    auto future = promise->get_future();
    if (!PostMessage(std::move(message),
                     [promise](std::optional<std::int64_t> result) { promise->set_value(result); })) {
        return std::nullopt;
    }
    if (timeout) {
        if (future.wait_for(*timeout) != std::future_status::ready) return std::nullopt;
    }
    return future.get();
}

bool MessageLoop::Invoke(const std::function<void()>& work) {
    if (OnLoopThread()) {
        work();
        return true;
    }
    auto done = std::make_shared<std::promise<bool>>();
    auto future = done->get_future();
    Queued item;
    item.work = [&work, done] {
        work();
        done->set_value(true);
    };
    item.completion = [done](std::optional<std::int64_t>) { done->set_value(false); };
    Enqueue(std::move(item), false);
    return future.get();
}

std::size_t MessageLoop::Pump() {
    // One message at a time: a handler that runs a nested loop (a modal window) goes on with the
    // messages behind its own, in order, and this call then finds them gone.
    std::size_t budget = 0;
    {
        std::lock_guard lock(m_mutex);
        m_wakePending = false;
        budget = m_queue.size();
    }
    std::size_t handled = 0;
    for (; budget > 0; --budget) {
        Queued item;
        bool wakeForRest = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            // Messages behind this one were queued without a wake of their own (this call was to
            // take them); should the handler open a nested loop, that loop must be woken for them.
            if (!m_queue.empty() && !m_wakePending) {
                m_wakePending = true;
                wakeForRest = true;
            }
        }
        if (wakeForRest && m_wake) m_wake();
        if (item.work) {
            item.work();
            ++handled;
            continue;
        }
        bool delivered = false;
        const std::int64_t result = Deliver(item.message, delivered);
        if (delivered) ++handled;
        if (item.completion) item.completion(delivered ? std::optional<std::int64_t>(result) : std::nullopt);
        // A message for a window that is gone is dropped here, and its parameter with it.
    }
    return handled;
}

std::size_t MessageLoop::PumpFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, timeout, [this] { return !m_queue.empty(); });
    }
    return Pump();
}

bool MessageLoop::IsHung(std::chrono::milliseconds limit) const {
    std::lock_guard lock(m_mutex);
    return !m_queue.empty() && std::chrono::steady_clock::now() - m_queue.front().queuedAt > limit;
}

}  // namespace tessel::platform
