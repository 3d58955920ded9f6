#pragma once
// The worker of a connected pipe client. It does all the I/O of the pipe: it writes the entries of
// the write queue one pipe message each, reads whole pipe messages, puts multi-part messages back
// together, and hands every message and event to the client's creating thread, waiting until the
// handler there has returned.
//
// A pipe opened for overlapped I/O lets one thread keep a read and a write pending at once. The
// sequenced-packet socket has blocking calls instead, so the worker keeps a reader thread of its
// own for the pending read: messages are delivered while a write waits for room, and two peers
// writing large messages to each other never wait on each other.
//
// The reader hands a message over and reads on while the handler runs. A message handed over
// moves into one of four delivery streams, which the reader touches again only once the handler of
// the message in it has returned; so the reader runs up to four messages ahead of a creating
// thread that is slow to wake, and that thread then takes the waiting ones without a wake-up in
// between. The handlers run one at a time, in order.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/MessageLoop.h"
#include "platform/Pipe.h"
#include "service/PipeReassembler.h"
#include "service/TFastMemStream.h"
#include "service/TWriteQueue.h"

namespace tessel {

/// Messages of a pipe client's notification window.
inline constexpr std::uint32_t kPipeErrorMessage = 0x465;       ///< wParam: the PipeResult of the failure
inline constexpr std::uint32_t kPipeSentMessage = 0x467;        ///< wParam: the bytes of one pipe message written
inline constexpr std::uint32_t kPipeReceivedMessage = 0x468;    ///< lParam: the TFastMemStream of the message
inline constexpr std::uint32_t kPipeDisconnectMessage = 0x52C;  ///< posted: run the deferred Disconnect
inline constexpr std::uint32_t kPipeFlushWakeMessage = 0x52D;   ///< posted: the queue drained for a flush

/// The longest message a client takes from its server unless told otherwise: the server's own
/// limit for what it receives.
inline constexpr std::size_t kDefaultPipeMessageLimit = std::size_t{64} * 1024 * 1024;

class TPipeThread {
public:
    /// What the worker uses of its client; everything outlives the worker.
    struct Context {
        platform::MessageLoop* loop = nullptr;
        platform::WindowHandle window = 0;  // the notification window
        TWriteQueue* queue = nullptr;
        const std::atomic<bool>* reportSent = nullptr;      // OnPipeSent is assigned
        const std::atomic<int>* flushWaiters = nullptr;     // flushes pumping on the creating thread
        std::size_t maxMessage = kDefaultPipeMessageLimit;  // a longer multi-part message is dropped whole
    };

    TPipeThread(std::shared_ptr<platform::PipeConnection> pipe, Context context);
    /// Joins the thread; never call it on the worker itself.
    ~TPipeThread();
    TPipeThread(const TPipeThread&) = delete;
    TPipeThread& operator=(const TPipeThread&) = delete;

    /// What runs on the creating thread as the worker ends (set before Start).
    void SetEndNotification(std::function<void()> notification) { m_endNotification = std::move(notification); }
    /// Starts the thread; throws std::system_error when it cannot be made.
    void Start();
    /// The disconnect event: the worker stops after the write under way (given a moment), drops
    /// what is still queued and closes the pipe.
    void Terminate();

    /// True from Start until the thread has finished, end notification included.
    bool Running() const { return m_running.load(); }
    /// True once the end notification has run on the creating thread.
    bool EndNotified() const { return m_endNotified.load(); }
    /// Waits until the thread has finished (never on the creating thread, which must pump instead).
    void WaitForEnd();

private:
    void Execute();
    void ReadLoop();
    // Moves `message` into the next free delivery stream (waiting for its handler when needed)
    // and hands that to the creating thread; `message` gets the stream's old memory.
    void Deliver(TFastMemStream& message);
    // Waits until no delivery is with the creating thread.
    void WaitForDelivery();
    // Ends the worker for `result`; the first cause is reported, unless it is the end of the pipe
    // or a disconnect that was asked for.
    void Fail(platform::PipeResult result);

    std::shared_ptr<platform::PipeConnection> m_pipe;
    Context m_context;
    std::function<void()> m_endNotification;
    std::thread m_thread;
    std::thread m_reader;

    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_disconnectRequested{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_endNotified{false};
    std::mutex m_endMutex;
    std::condition_variable m_ended;
    // A write is under way from when its entry leaves the queue until it is written; a disconnect
    // lets it finish, so a request flushed just before the disconnect still reaches the peer.
    std::mutex m_writeMutex;
    std::condition_variable m_writeDone;
    bool m_writing = false;

    static constexpr std::size_t kDeliveryStreams = 4;
    std::array<std::atomic<bool>, kDeliveryStreams> m_delivering{};  // the stream is with the creating thread

    // The reader thread's own.
    PipeReassembler m_reassembler;
    std::array<TFastMemStream, kDeliveryStreams> m_deliveryStreams;
    std::size_t m_nextDelivery = 0;
};

}  // namespace tessel
