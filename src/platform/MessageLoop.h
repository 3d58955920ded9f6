#pragma once
/// Message windows within one process: a receiver registers a handler and gets a non-zero window
/// handle; any thread posts messages to a handle; the loop's own thread (the GUI thread in the
/// program) delivers them in posting order.
///
/// The loop does not run by itself. Whoever owns the thread drives it: the program schedules
/// Pump() on Qt's event loop from the wake function, a service or test calls PumpFor() or Pump()
/// directly. A message may carry a heap parameter; it belongs to the receiver, and it is freed
/// with the message when the window is gone before delivery.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessel::platform {

using WindowHandle = std::uint32_t;

inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_COPYDATA = 0x004A;

/// Base of heap parameters carried by messages (the lParam blocks of the program's messages).
class MessageParameter {
public:
    virtual ~MessageParameter() = default;
};

/// The block of a WM_COPYDATA message: dwData and a copy of the bytes.
class CopyData final : public MessageParameter {
public:
    CopyData(std::uint64_t data, std::vector<std::uint8_t> bytes) : dwData(data), payload(std::move(bytes)) {}
    std::uint64_t dwData;
    std::vector<std::uint8_t> payload;
};

/// One delivered message. `parameter` may be moved out by the handler to keep it.
struct WindowMessage {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::unique_ptr<MessageParameter> parameter;
    /// The process that sent it: 0 for messages from this process.
    std::int32_t senderPid = 0;

    /// The parameter as `T`, or null when there is none of that type.
    template <typename T>
    T* Parameter() const {
        return dynamic_cast<T*>(parameter.get());
    }
};

/// A window procedure: handles a message and returns its result (LRESULT).
using MessageHandler = std::function<std::int64_t(WindowMessage& message)>;

/// Called with the handler's result after delivery, or with nothing when the window was gone.
using MessageCompletion = std::function<void(std::optional<std::int64_t> result)>;

class MessageLoop {
public:
    /// `wake` is called from the posting thread whenever the loop has work it has not been woken
    /// for yet; it must arrange for Pump() to run on the loop's thread. The loop's thread is the
    /// thread that constructs it.
    explicit MessageLoop(std::function<void()> wake = {});
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    /// Registers a window (any thread); its handle is non-zero and unique in this process.
    WindowHandle CreateWindow(MessageHandler handler);
    /// Registers a window under a handle chosen by the caller (the window directory reserves
    /// handles across processes); false when the handle is 0 or taken.
    bool CreateWindowWithHandle(WindowHandle handle, MessageHandler handler);
    /// Unregisters a window; messages still queued for it are dropped with their parameters.
    void DestroyWindow(WindowHandle window);
    bool IsWindow(WindowHandle window) const;

    /// Queues a message (any thread). False, and the parameter freed, when there is no such window.
    bool PostMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam = 0, std::int64_t lParam = 0,
                     std::unique_ptr<MessageParameter> parameter = nullptr);
    /// Queues a prepared message with a completion (the cross-process channel uses it).
    bool PostMessage(WindowMessage message, MessageCompletion completion);

    /// Delivers a message and waits for its result. On the loop's thread the handler runs at
    /// once; from another thread the message is queued and the call waits until the loop delivers
    /// it, the window goes, or `timeout` passes. Nothing when it was not handled.
    std::optional<std::int64_t> SendMessage(WindowHandle window, WindowMessage message,
                                            std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Runs `work` on the loop's thread and waits for it (the synchronous-call helper of workers).
    /// On the loop's thread it runs at once. False when the loop was destroyed first.
    bool Invoke(const std::function<void()>& work);

    /// Delivers every message queued before this call, in order; returns how many were handled.
    std::size_t Pump();
    /// Waits up to `timeout` for a message, then pumps; returns how many were handled.
    std::size_t PumpFor(std::chrono::milliseconds timeout);

    /// True when a queued message has waited longer than `limit` (the loop's thread does not
    /// pump: it is hung, and senders that asked so give up at once).
    bool IsHung(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    bool OnLoopThread() const { return std::this_thread::get_id() == m_thread; }

private:
    struct Queued {
        WindowMessage message;
        MessageCompletion completion;
        std::function<void()> work;  // Invoke
        std::chrono::steady_clock::time_point queuedAt;
    };

    bool Enqueue(Queued item, bool requireWindow);
    std::int64_t Deliver(WindowMessage& message, bool& delivered);

    std::thread::id m_thread;
    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Queued> m_queue;
    std::unordered_map<WindowHandle, std::shared_ptr<MessageHandler>> m_windows;
    bool m_wakePending = false;
    std::uint32_t m_nextSeed;
};

}  // namespace tessel::platform
