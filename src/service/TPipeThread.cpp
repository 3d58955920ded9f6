#include "service/TPipeThread.h"

#include <algorithm>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Log.h"

namespace tessel {
namespace {

// How long a disconnect waits for the write under way before it cuts the pipe.
constexpr std::chrono::milliseconds kWriteGrace{50};
// How much of the queue one write takes at most: less than the socket holds, so a disconnect
// still finds the write under way done within its grace.
constexpr std::size_t kMaxWriteBatch = 64;
constexpr std::size_t kMaxWriteBatchBytes = std::size_t{128} * 1024;

}  // namespace

TPipeThread::TPipeThread(std::shared_ptr<platform::PipeConnection> pipe, Context context)
    : m_pipe(std::move(pipe)), m_context(context), m_reassembler(context.maxMessage) {}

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

void TPipeThread::Deliver(TFastMemStream& message) {
    const std::size_t index = m_nextDelivery;
    m_nextDelivery = (m_nextDelivery + 1) % kDeliveryStreams;
    m_delivering[index].wait(true);
    m_delivering[index].store(true);
    TFastMemStream& stream = m_deliveryStreams[index];
    std::swap(stream, message);
    stream.SetPosition(0);
    platform::WindowMessage windowMessage;
    windowMessage.window = m_context.window;
    windowMessage.message = kPipeReceivedMessage;
    windowMessage.lParam = reinterpret_cast<std::int64_t>(&stream);
    // The completion runs once the handler has returned, or when the message was dropped with
    // its window. It takes no lock: the reader waits on the flag only when every stream is out,
    // and waking it costs nothing while it does not wait.
    const auto done = [this, index] {
        m_delivering[index].store(false);
        m_delivering[index].notify_all();
    };
    const bool posted =
        m_context.loop->PostMessage(std::move(windowMessage), [done](std::optional<std::int64_t>) { done(); });
    if (!posted) done();
}

void TPipeThread::WaitForDelivery() {
    for (auto& delivering : m_delivering) delivering.wait(true);
}

void TPipeThread::ReadLoop() {
    for (;;) {
        // Each pipe message is received where it belongs: a piece at the end of its open message.
        // Room for the platform's largest keeps a peer that ignores the framing from losing data.
        const auto buffer = m_reassembler.ReceiveBuffer(platform::kMaxPipeMessage);
        std::size_t size = 0;
        const platform::PipeResult result = m_pipe->ReceiveInto(buffer, size);
        // A message over the platform's limit can only come from a peer that ignores the framing;
        // it was dropped whole and the pipe goes on.
        if (result == platform::PipeResult::TooLarge) continue;
        if (result != platform::PipeResult::Ok) {
            WaitForDelivery();
            Fail(result);
            return;
        }
        // What is handed over moves out of the reassembler, which therefore never waits.
        switch (m_reassembler.Received(size)) {
            case PipeReassembler::Outcome::Piece:
                Deliver(m_reassembler.Single());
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
    std::vector<TWriteQueue::Entry> entries;
    std::vector<std::span<const std::uint8_t>> messages;
    while (queue.WaitForData(m_terminated)) {
        {
            std::lock_guard lock(m_writeMutex);
            if (m_terminated.load()) break;
            // What is queued goes out together, one pipe message per entry, in one system call.
            // A client that is told of every write gets each reported before the next leaves the
            // queue, so a drained queue still means all but the last were written.
            const std::size_t maxEntries = m_context.reportSent->load() ? 1 : kMaxWriteBatch;
            std::size_t bytes = 0;
            while (entries.size() < maxEntries && bytes < kMaxWriteBatchBytes) {
                auto entry = queue.Dequeue();
                if (!entry) break;
                bytes += entry->Size();
                entries.push_back(std::move(*entry));
            }
            if (entries.empty()) continue;
            m_writing = true;
        }
        if (m_context.flushWaiters->load() > 0 && queue.Empty()) {
            m_context.loop->PostMessage(m_context.window, kPipeFlushWakeMessage);
        }
        messages.clear();
        for (const auto& entry : entries) messages.push_back(entry.Bytes());
        // The socket hands each message to the peer's queue whole; there is nothing to flush.
        const platform::PipeResult result = m_pipe->SendMany(messages);
        {
            std::lock_guard lock(m_writeMutex);
            m_writing = false;
        }
        m_writeDone.notify_all();
        if (result != platform::PipeResult::Ok) {
            Fail(result);
            break;
        }
        for (auto& entry : entries) {
            const std::size_t written = entry.Size();
            queue.Recycle(std::move(entry));
            if (m_context.reportSent->load()) {
                platform::WindowMessage message;
                message.message = kPipeSentMessage;
                message.wParam = written;
                (void)m_context.loop->SendMessage(m_context.window, std::move(message));
            }
        }
        entries.clear();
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
