#pragma once
// The client end of a message pipe, as the service link uses it for the pipe "kestrixservice".
//
// A worker thread (TPipeThread) does all the I/O once the client is connected; writers on any
// thread only append to the write queue. Received messages, whatever their size, and the events
// are delivered on the thread that created the client, through a hidden notification window of
// its message loop: that thread must be the loop's thread and must pump it (in the program, the
// GUI thread). The worker waits until each handler has returned, so the stream given to
// OnPipeMessage is valid only during the call.
//
// Handlers must not throw, and must not destroy the client. A Disconnect called from inside a
// handler is carried out after the handler has returned, because waiting for the worker there
// would wait for the handler itself.
//
// Pipes are local to this machine and user: a ServerName that names another computer never
// connects.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Pipe.h"
#include "service/TFastMemStream.h"
#include "service/TPipeThread.h"
#include "service/TWriteQueue.h"

namespace tessel {

class TPipeClient;

/// Where an error event comes from; a client reports pcWorker.
enum class TPipeContext { pcListener, pcWorker };

/// A pipe as the events name it: the descriptor of the connection, kInvalidPipeHandle when none.
using TPipeHandle = int;
inline constexpr TPipeHandle kInvalidPipeHandle = -1;

using TOnPipeDisconnect = std::function<void(TPipeClient& sender, TPipeHandle pipe)>;
using TOnPipeMessage = std::function<void(TPipeClient& sender, TPipeHandle pipe, TFastMemStream& stream)>;
using TOnPipeSent = std::function<void(TPipeClient& sender, TPipeHandle pipe, std::uint32_t size)>;
using TOnPipeError =
    std::function<void(TPipeClient& sender, TPipeHandle pipe, TPipeContext context, platform::PipeResult errorCode)>;

class TPipeClient {
public:
    static constexpr std::uint32_t kDefaultMemoryThrottle = 10240000;
    static constexpr std::size_t kMaxPipeNameLength = 256;

    /// Created on the thread that will receive the events; `loop` is that thread's message loop and
    /// outlives the client.
    explicit TPipeClient(platform::MessageLoop& loop);
    /// Disconnects (without OnPipeDisconnect) and waits for the worker.
    ~TPipeClient();
    TPipeClient(const TPipeClient&) = delete;
    TPipeClient& operator=(const TPipeClient&) = delete;

    // Published properties. Setting PipeName or ServerName while connected, or while a pipe is open,
    // raises EPipeException "Cannot change property when client is connected!"; a PipeName that is
    // empty, longer than 256 characters or holds a "\" raises "Invalid pipe name specified!".
    std::uint32_t MemoryThrottle() const { return m_memoryThrottle.load(); }
    /// Bytes (28 more per queued pipe message) the write queue may hold before a writer waits for it
    /// to drain; 0: writers never wait.
    void SetMemoryThrottle(std::uint32_t bytes) { m_memoryThrottle = bytes; }
    /// The longest message the server may send, its pieces put together; a longer one is dropped
    /// whole with one log line and the pipe goes on. Taken when the worker starts; until set,
    /// kDefaultPipeMessageLimit.
    std::size_t MaxMessage() const { return m_maxMessage.load(); }
    void SetMaxMessage(std::size_t bytes) { m_maxMessage = bytes; }
    const std::string& PipeName() const { return m_pipeName; }
    void SetPipeName(std::string_view name);
    const std::string& ServerName() const { return m_serverName; }
    void SetServerName(std::string_view name);

    // Published events, assigned on the creating thread.
    const TOnPipeDisconnect& OnPipeDisconnect() const { return m_onPipeDisconnect; }
    void SetOnPipeDisconnect(TOnPipeDisconnect handler) { m_onPipeDisconnect = std::move(handler); }
    const TOnPipeMessage& OnPipeMessage() const { return m_onPipeMessage; }
    void SetOnPipeMessage(TOnPipeMessage handler) { m_onPipeMessage = std::move(handler); }
    const TOnPipeSent& OnPipeSent() const { return m_onPipeSent; }
    void SetOnPipeSent(TOnPipeSent handler);
    const TOnPipeError& OnPipeError() const { return m_onPipeError; }
    void SetOnPipeError(TOnPipeError handler) { m_onPipeError = std::move(handler); }

    /// Opens the pipe, waiting up to `waitTime` milliseconds for the server (0: the default wait of
    /// 50 ms), and starts the worker when `start` is set. With a pipe already open only the worker
    /// is started; when connected nothing happens. True when connected afterwards (or, without
    /// `start`, when the pipe is open). Only on the creating thread: elsewhere it raises
    /// EPipeException "The notify window and the component window do not exist in the same thread!".
    bool Connect(std::uint32_t waitTime = 0, bool start = true);
    /// A worker runs.
    bool Connected() const;
    /// Stops the worker and closes the pipe; OnPipeDisconnect follows. On the creating thread the
    /// wait pumps the loop, elsewhere it blocks. From inside an event handler it is carried out once
    /// the handler has returned.
    void Disconnect();

    /// Queues a copy of `buffer` as one message; false (nothing kept) when not connected. When the
    /// queue holds more than MemoryThrottle bytes, first waits for it to drain (FlushPipeBuffers).
    bool Write(std::span<const std::uint8_t> buffer);
    /// Queues `buffer` itself as one message, without a copy (for a caller that hands its buffer
    /// over); otherwise as the copying Write. When it was queued `buffer` is left empty; when not
    /// (false) it keeps its bytes.
    bool Write(std::vector<std::uint8_t>&& buffer);
    /// Queues the whole stream between a start and an end marker, so the peer gets it as one
    /// message even when it is empty, then waits for the queue to drain. True when every piece was
    /// queued.
    bool WriteStream(const TFastMemStream& stream);
    /// While connected, waits until the worker has taken everything from the queue (pumping the loop
    /// on the creating thread). Does nothing inside an event handler, where it could never end.
    void FlushPipeBuffers();

    /// The open pipe, or kInvalidPipeHandle.
    TPipeHandle Pipe() const;
    /// True once a message has been delivered.
    bool MessageReceived() const { return m_messageReceived; }
    /// The queue the worker writes from.
    const TWriteQueue& WriteQueue() const { return m_queue; }

private:
    std::int64_t HandleNotification(platform::WindowMessage& message);
    void WorkerEnded(TPipeThread* worker);
    void ReapEndedWorkers();
    bool PipeOpen() const;
    // Waits for the queue to drain below the memory throttle; true when connected afterwards.
    bool WaitForRoomAndConnected();
    void RefuseWhileConnected() const;

    platform::MessageLoop& m_loop;
    const std::thread::id m_creatingThread;
    platform::WindowHandle m_window = 0;

    mutable std::mutex m_mutex;  // guards the three below
    std::shared_ptr<platform::PipeConnection> m_pipe;
    std::shared_ptr<TPipeThread> m_worker;
    std::vector<std::shared_ptr<TPipeThread>> m_endedWorkers;  // joined once they have finished

    std::atomic<bool> m_disconnecting{false};
    std::atomic<bool> m_destroying{false};
    bool m_messageReceived = false;
    std::atomic<std::uint32_t> m_memoryThrottle{kDefaultMemoryThrottle};
    std::atomic<std::size_t> m_maxMessage{kDefaultPipeMessageLimit};
    std::string m_pipeName = "PipeServer";
    std::string m_serverName;
    TWriteQueue m_queue;
    std::atomic<bool> m_reportSent{false};
    std::atomic<int> m_flushWaiters{0};

    TOnPipeDisconnect m_onPipeDisconnect;
    TOnPipeMessage m_onPipeMessage;
    TOnPipeSent m_onPipeSent;
    TOnPipeError m_onPipeError;
};

}  // namespace tessel
