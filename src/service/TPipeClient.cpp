#include "service/TPipeClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>

#include "base/Log.h"
#include "service/EPipeException.h"
#include "service/PipeFraming.h"
#include "service/TPipeThread.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kConnectedText = "Cannot change property when client is connected!";
constexpr const char* kInvalidNameText = "Invalid pipe name specified!";
constexpr const char* kWrongThreadText = "The notify window and the component window do not exist in the same thread!";

// The wait of Connect(0): the time-out a server gives when it sets none.
constexpr std::chrono::milliseconds kDefaultPipeWait{50};
// How long one round of a pumping wait sleeps when no message comes; the waits are also woken
// by the messages they wait for.
constexpr std::chrono::milliseconds kPumpRound{20};

// How many events of a worker the current thread is handling: a handler runs while its worker
// waits, as inside a sent message.
thread_local int t_inSentMessage = 0;

class SentMessageScope {
public:
    SentMessageScope() { ++t_inSentMessage; }
    ~SentMessageScope() { --t_inSentMessage; }
    SentMessageScope(const SentMessageScope&) = delete;
    SentMessageScope& operator=(const SentMessageScope&) = delete;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Pipes are sockets of this machine's runtime root: only this computer has them.
bool IsThisComputer(std::string_view serverName) {
    return serverName.empty() || serverName == "." || EqualsIgnoringCase(serverName, "localhost");
}

}  // namespace

TPipeClient::TPipeClient(platform::MessageLoop& loop) : m_loop(loop), m_creatingThread(std::this_thread::get_id()) {
    m_window = m_loop.CreateWindow([this](platform::WindowMessage& message) { return HandleNotification(message); });
}

TPipeClient::~TPipeClient() {
    m_destroying = true;
    Disconnect();
    std::vector<std::shared_ptr<TPipeThread>> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_endedWorkers);
        if (m_worker) workers.push_back(std::move(m_worker));
        m_pipe.reset();
    }
    workers.clear();  // joins them
    m_loop.DestroyWindow(m_window);
}

void TPipeClient::RefuseWhileConnected() const {
    if (Connected() || PipeOpen()) throw EPipeException(kConnectedText);
}

void TPipeClient::SetPipeName(std::string_view name) {
    RefuseWhileConnected();
    if (name.empty() || name.size() > kMaxPipeNameLength || name.find('\\') != std::string_view::npos) {
        throw EPipeException(kInvalidNameText);
    }
    m_pipeName = name;
}

void TPipeClient::SetServerName(std::string_view name) {
    RefuseWhileConnected();
    m_serverName = name;
}

void TPipeClient::SetOnPipeSent(TOnPipeSent handler) {
    // The worker asks the creating thread only when someone listens: a round trip per pipe message
    // would otherwise slow every write.
    m_reportSent = static_cast<bool>(handler);
    m_onPipeSent = std::move(handler);
}

bool TPipeClient::PipeOpen() const {
    std::lock_guard lock(m_mutex);
    return m_pipe != nullptr;
}

TPipeHandle TPipeClient::Pipe() const {
    std::lock_guard lock(m_mutex);
    return m_pipe ? m_pipe->NativeHandle() : kInvalidPipeHandle;
}

bool TPipeClient::Connected() const {
    std::lock_guard lock(m_mutex);
    return m_worker && m_worker->Running();
}

bool TPipeClient::Connect(std::uint32_t waitTime, bool start) {
    // Events are delivered on the creating thread through its loop; a worker started elsewhere
    // could never hand them over, so such a connection is refused before anything is opened.
    if (std::this_thread::get_id() != m_creatingThread || !m_loop.OnLoopThread()) {
        throw EPipeException(kWrongThreadText);
    }
    ReapEndedWorkers();
    if (Connected()) return true;

    std::shared_ptr<platform::PipeConnection> pipe;
    {
        std::lock_guard lock(m_mutex);
        pipe = m_pipe;
    }
    if (!pipe) {
        if (!IsThisComputer(m_serverName)) {
            TESSEL_TRACE("pipe", "no pipe " << m_pipeName << " on server " << m_serverName);
            return false;
        }
        const auto wait = waitTime == 0 ? kDefaultPipeWait : std::chrono::milliseconds(waitTime);
        auto connection = platform::ConnectPipe(m_pipeName, wait);
        if (!connection) return false;
        pipe = std::move(connection);
        std::lock_guard lock(m_mutex);
        m_pipe = pipe;
    }
    if (!start) return true;

    TPipeThread::Context context;
    context.loop = &m_loop;
    context.window = m_window;
    context.queue = &m_queue;
    context.reportSent = &m_reportSent;
    context.flushWaiters = &m_flushWaiters;
    context.maxMessage = m_maxMessage.load();
    auto worker = std::make_shared<TPipeThread>(pipe, context);
    TPipeThread* const raw = worker.get();
    // The end notification is the last thing the worker does with the client; the client outlives
    // the worker (the destructor waits for it).
    worker->SetEndNotification([this, raw] { WorkerEnded(raw); });
    {
        std::lock_guard lock(m_mutex);
        m_worker = worker;
    }
    try {
        worker->Start();
    } catch (const std::system_error& error) {
        TESSEL_TRACE("pipe", "cannot start the pipe worker: " << error.what());
        std::lock_guard lock(m_mutex);
        m_worker.reset();
        m_pipe.reset();
        return false;
    }
    TESSEL_TRACE("pipe", "connected to pipe " << m_pipeName);
    return true;
}

void TPipeClient::Disconnect() {
    std::shared_ptr<TPipeThread> worker;
    {
        std::lock_guard lock(m_mutex);
        worker = m_worker;
    }
    if (worker && worker->Running()) {
        if (m_disconnecting.load()) return;
        if (t_inSentMessage > 0) {
            // The worker is waiting for this handler; the disconnect runs when it has returned.
            m_loop.PostMessage(m_window, kPipeDisconnectMessage);
            return;
        }
        if (m_disconnecting.exchange(true)) return;
        TESSEL_TRACE("pipe", "disconnecting from pipe " << m_pipeName);
        worker->Terminate();
        if (m_loop.OnLoopThread()) {
            // The worker hands its last events and its end to this thread: keep delivering them.
            while (!worker->EndNotified()) m_loop.PumpFor(kPumpRound);
        } else {
            worker->WaitForEnd();
        }
        {
            std::lock_guard lock(m_mutex);
            if (!m_worker) m_pipe.reset();
        }
        m_disconnecting = false;
    } else if (!worker) {
        // A pipe opened without a worker is just closed.
        std::shared_ptr<platform::PipeConnection> pipe;
        {
            std::lock_guard lock(m_mutex);
            pipe = std::move(m_pipe);
        }
        if (pipe) pipe->Shutdown();
    }
    ReapEndedWorkers();
}

void TPipeClient::WorkerEnded(TPipeThread* worker) {
    TPipeHandle pipe = kInvalidPipeHandle;
    {
        std::lock_guard lock(m_mutex);
        if (m_worker.get() == worker) m_endedWorkers.push_back(std::move(m_worker));
        if (m_pipe) pipe = m_pipe->NativeHandle();
        m_pipe.reset();
    }
    TESSEL_TRACE("pipe", "pipe " << m_pipeName << " disconnected");
    if (!m_destroying.load()) {
        const SentMessageScope scope;
        const TOnPipeDisconnect handler = m_onPipeDisconnect;
        if (handler) handler(*this, pipe);
    }
    m_queue.Clear();
}

void TPipeClient::ReapEndedWorkers() {
    std::vector<std::shared_ptr<TPipeThread>> finished;
    {
        std::lock_guard lock(m_mutex);
        // A worker whose end notification is running right now is still inside its thread.
        const auto split = std::stable_partition(m_endedWorkers.begin(), m_endedWorkers.end(),
                                                 [](const auto& worker) { return worker->Running(); });
        std::move(split, m_endedWorkers.end(), std::back_inserter(finished));
        m_endedWorkers.erase(split, m_endedWorkers.end());
    }
    finished.clear();  // joins them
}

bool TPipeClient::WaitForRoomAndConnected() {
    const std::uint32_t throttle = m_memoryThrottle.load();
    if (throttle != 0 && m_queue.DataSize() > static_cast<std::int64_t>(throttle) && Connected()) {
        FlushPipeBuffers();
    }
    return Connected();
}

bool TPipeClient::Write(std::span<const std::uint8_t> buffer) {
    if (!WaitForRoomAndConnected()) return false;
    m_queue.Enqueue(buffer);
    return true;
}

bool TPipeClient::Write(std::vector<std::uint8_t>&& buffer) {
    if (!WaitForRoomAndConnected()) return false;
    m_queue.Enqueue(std::move(buffer));
    buffer.clear();
    return true;
}

bool TPipeClient::WriteStream(const TFastMemStream& stream) {
    if (!Connected()) return false;
    m_queue.EnqueueMarker(kStartMarker);
    bool written = true;
    const auto bytes = stream.Bytes();
    std::vector<std::span<const std::uint8_t>> parts;
    for (std::size_t offset = 0; offset < bytes.size() && written; offset += kPipePieceSize) {
        parts.clear();
        AppendDataPiece(parts, bytes.subspan(offset, std::min(kPipePieceSize, bytes.size() - offset)));
        written = std::all_of(parts.begin(), parts.end(), [this](auto part) { return Write(part); });
    }
    // The end marker goes even after a failed piece: the reader then drops the message whole, or
    // ignores the marker when the pipe went meanwhile.
    m_queue.EnqueueMarker(kEndMarker);
    FlushPipeBuffers();
    return written;
}

void TPipeClient::FlushPipeBuffers() {
    if (t_inSentMessage > 0) return;
    if (m_loop.OnLoopThread()) {
        // The worker may be waiting for this thread to take an event: pump while waiting. The
        // worker posts a wake when it empties the queue.
        ++m_flushWaiters;
        while (Connected() && !m_queue.Empty()) m_loop.PumpFor(kPumpRound);
        --m_flushWaiters;
    } else {
        while (Connected() && !m_queue.WaitForEmpty(kPumpRound)) {}
    }
}

std::int64_t TPipeClient::HandleNotification(platform::WindowMessage& message) {
    switch (message.message) {
        case kPipeErrorMessage: {
            const SentMessageScope scope;
            const TOnPipeError handler = m_onPipeError;
            if (handler) {
                handler(*this, Pipe(), TPipeContext::pcWorker, static_cast<platform::PipeResult>(message.wParam));
            }
            return 0;
        }
        case kPipeSentMessage: {
            const SentMessageScope scope;
            const TOnPipeSent handler = m_onPipeSent;
            if (handler) handler(*this, Pipe(), static_cast<std::uint32_t>(message.wParam));
            return 0;
        }
        case kPipeReceivedMessage: {
            const SentMessageScope scope;
            m_messageReceived = true;
            auto* stream = reinterpret_cast<TFastMemStream*>(message.lParam);
            const TOnPipeMessage handler = m_onPipeMessage;
            if (handler) handler(*this, Pipe(), *stream);
            return 0;
        }
        case kPipeDisconnectMessage:
            Disconnect();
            return 0;
        default:  // kPipeFlushWakeMessage: the pumping wait looks at the queue again
            return 0;
    }
}

}  // namespace tessel
