#include "service/TPipeThread.h"

#include <optional>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "service/PipeFraming.h"

namespace tessel {
namespace {

// How long a disconnect waits for the write under way before it cuts the pipe.
constexpr std::chrono::milliseconds kWriteGrace{50};

}  // namespace

TPipeThread::TPipeThread(std::shared_ptr<platform::PipeConnection> pipe, Context context)
    : m_pipe(std::move(pipe)), m_context(context) {}

TPipeThread::~TPipeThread() {
    if (m_thread.joinable()) m_thread.join();
}

void TPipeThread::Start() {
    m_running = true;
    try {
        m_thread = std::thread(&TPipeThread::Execute, this);
    } catch (const std::system_error&) {
        m_running = false;
        throw;
    }
}

void TPipeThread::Terminate() {
    m_disconnectRequested = true;
    m_terminated = true;
    m_context.queue->WakeWaiters();
    {
        std::unique_lock lock(m_writeMutex);
        (void)m_writeDone.wait_for(lock, kWriteGrace, [this] { return !m_writing; });
    }
    // Wakes the reader, and a write still waiting for room, and tells the peer the pipe ended.
    m_pipe->Shutdown();
}

void TPipeThread::WaitForEnd() {
    std::unique_lock lock(m_endMutex);
    m_ended.wait(lock, [this] { return !m_running.load(); });
}

void TPipeThread::Fail(platform::PipeResult result) {
    if (!m_failed.exchange(true)) {
        // The peer closing its end (Closed) is the normal end of a pipe, not an error.
        if (result != platform::PipeResult::Closed && !m_disconnectRequested.load()) {
            TESSEL_TRACE("pipe", "pipe I/O failed: result " << static_cast<int>(result));
            platform::WindowMessage message;
            message.message = kPipeErrorMessage;
            message.wParam = static_cast<std::uint64_t>(result);
            (void)m_context.loop->SendMessage(m_context.window, std::move(message));
        }
    }
    m_terminated = true;
    m_pipe->Shutdown();
    m_context.queue->WakeWaiters();
}

void TPipeThread::Deliver(TFastMemStream& stream) {
    {
        std::lock_guard lock(m_deliveryMutex);
        m_delivering = true;
    }
    platform::WindowMessage message;
    message.window = m_context.window;
    message.message = kPipeReceivedMessage;
    message.lParam = reinterpret_cast<std::int64_t>(&stream);
    // The completion runs once the handler has returned, or when the message was dropped with
    // its window.
    const bool posted = m_context.loop->PostMessage(std::move(message), [this](std::optional<std::int64_t>) {
        {
            std::lock_guard lock(m_deliveryMutex);
            m_delivering = false;
        }
        m_delivered.notify_all();
    });
    if (!posted) {
        std::lock_guard lock(m_deliveryMutex);
        m_delivering = false;
    }
}

void TPipeThread::WaitForDelivery() {
    std::unique_lock lock(m_deliveryMutex);
    m_delivered.wait(lock, [this] { return !m_delivering; });
}

void TPipeThread::ReadLoop() {
    std::vector<std::uint8_t> piece;
    for (;;) {
        const platform::PipeResult result = m_pipe->Receive(piece);
        // A message over the platform's limit can only come from a peer that ignores the framing;
        // it was dropped whole and the pipe goes on.
        if (result == platform::PipeResult::TooLarge) continue;
        if (result != platform::PipeResult::Ok) {
            WaitForDelivery();
            Fail(result);
            return;
        }
        // An end marker puts the completed message where the last one was handed over, and a
        // message of one piece goes to the read stream: the handler must be done with them.
        const auto kind = DecodePipeMarker(piece);
        if (kind ? *kind == kEndMarker : !m_reassembler.Open()) WaitForDelivery();
        switch (m_reassembler.Take(piece)) {
            case PipeReassembler::Outcome::Piece:
                m_readStream.SetSize(0);
                m_readStream.Write(piece);
                m_readStream.SetPosition(0);
                Deliver(m_readStream);
                break;
            case PipeReassembler::Outcome::Message:
                Deliver(m_reassembler.Completed());
                break;
            case PipeReassembler::Outcome::None:
                break;
        }
    }
}

void TPipeThread::Execute() {
    try {
        m_reader = std::thread(&TPipeThread::ReadLoop, this);
    } catch (const std::system_error&) {
        Fail(platform::PipeResult::Failed);
    }
    TWriteQueue& queue = *m_context.queue;
    while (queue.WaitForData(m_terminated)) {
        std::optional<TWriteQueue::Entry> entry;
        {
            std::lock_guard lock(m_writeMutex);
            if (m_terminated.load()) break;
            entry = queue.Dequeue();
            if (!entry) continue;
            m_writing = true;
        }
        if (m_context.flushWaiters->load() > 0 && queue.Empty()) {
            m_context.loop->PostMessage(m_context.window, kPipeFlushWakeMessage);
        }
        // The socket hands the message to the peer's queue whole; there is nothing to flush.
        const platform::PipeResult result = m_pipe->Send(entry->Bytes());
        {
            std::lock_guard lock(m_writeMutex);
            m_writing = false;
        }
        m_writeDone.notify_all();
        if (result != platform::PipeResult::Ok) {
            Fail(result);
            break;
        }
        const std::size_t written = entry->Size();
        queue.Recycle(std::move(*entry));
        if (m_context.reportSent->load()) {
            platform::WindowMessage message;
            message.message = kPipeSentMessage;
            message.wParam = written;
            (void)m_context.loop->SendMessage(m_context.window, std::move(message));
        }
    }
    // Leaving, always: the pending read is cancelled and the pipe closed for the peer.
    m_terminated = true;
    m_pipe->Shutdown();
    if (m_reader.joinable()) m_reader.join();
    // The end notification runs synchronously on the creating thread (the loop's thread).
    (void)m_context.loop->Invoke([this] {
        if (m_endNotification) m_endNotification();
        m_endNotified = true;
    });
    m_endNotified = true;
    {
        std::lock_guard lock(m_endMutex);
        m_running = false;
    }
    m_ended.notify_all();
}

}  // namespace tessel
