#pragma once
// The disk health worker: one per program (the program session owns it). Windows queue requests
// for a disk's SMART table; the worker takes them one at a time, opens the reply slot, has the
// service asked, and waits for the reply, at most ten seconds on the program's clock. Then it
// posts the completion message to the window that asked, carrying the table with it: the reply
// buffer belongs to the request, not to the window, so a reply that comes after the window
// closed lands in a buffer that is freed with the undelivered message.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Clock.h"
#include "platform/MessageLoop.h"
#include "service/SmartReplySlot.h"

namespace tessel {

/// Posted to the window that asked, both parameters 0, with a SmartTableResult.
inline constexpr std::uint32_t kSmartReplyMessage = platform::WM_USER + 0xAF;

/// The answer to one request.
struct SmartTableResult final : platform::MessageParameter {
    std::int32_t driveNumber = 0;
    /// False when the service did not answer in time (or the request could not be made): the
    /// table is then empty.
    bool answered = false;
    std::unique_ptr<TSmartReply> reply = std::make_unique<TSmartReply>();
};

class TSmartInfoHelper {
public:
    struct Context {
        platform::MessageLoop* loop = nullptr;  // the main thread's: completions and requests go through it
        SmartReplySlot* slot = nullptr;
        /// Asks the service for a disk's table (command 5); runs on the loop's thread.
        std::function<void(std::int32_t driveNumber)> send;
        /// The clock of the reply's time limit; null: the steady clock.
        Clock* clock = nullptr;
        std::chrono::milliseconds replyLimit{10000};
    };

    /// Starts the worker.
    explicit TSmartInfoHelper(Context context);
    /// Stops the worker (a wait for a reply ends at once) and drops the requests still queued.
    ~TSmartInfoHelper();
    TSmartInfoHelper(const TSmartInfoHelper&) = delete;
    TSmartInfoHelper& operator=(const TSmartInfoHelper&) = delete;

    /// Queues a request for `window` (any thread).
    void Request(std::int32_t driveNumber, platform::WindowHandle window);
    /// Drops the queued requests of `window` (a closing window); the answer to one being served
    /// now is posted to a window that is gone, and dropped with it.
    void Withdraw(platform::WindowHandle window);
    /// Requests waiting in the queue (not the one being served).
    std::size_t Queued() const;

private:
    struct Pending {
        std::int32_t driveNumber;
        platform::WindowHandle window;
    };
    void Execute(const std::stop_token& stop);
    std::int64_t OnMessage(platform::WindowMessage& message);

    Context m_context;
    Clock& m_clock;
    platform::WindowHandle m_sender = 0;  // carries a request to the loop's thread
    mutable std::mutex m_mutex;
    std::condition_variable_any m_work;
    std::deque<Pending> m_queue;
    std::jthread m_worker;  // last: it stops before the members it uses go
};

}  // namespace tessel
