/*
 * Runs queued byte commands one at a time, in FIFO order, on a single worker thread. Queue appends
 * under the mutex and wakes the worker. Loop pops a command and calls m_run with the lock
 * released. WaitIdle sleeps on a second condition variable until the queue is empty and nothing is
 * running. Terminate sets the flag and joins the worker.
 */
#include "net/TControlThread.h"

#include "platform/ThreadName.h"

namespace tessel {

TControlThread::TControlThread(std::function<void(std::uint8_t command)> run) : m_run(std::move(run)) {
    m_worker = std::thread([this] { Loop(); });
}

TControlThread::~TControlThread() {
    Terminate();
}

void TControlThread::Queue(std::uint8_t command) {
    {
        std::lock_guard lock(m_mutex);
        // After Terminate, a queued command is silently discarded.
        if (m_terminated) return;
        m_commands.push_back(command);
    }
    m_wake.notify_one();
}

void TControlThread::Terminate() {
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable()) m_worker.join();
}

void TControlThread::WaitIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_commands.empty() && !m_busy) || m_terminated; });
}

void TControlThread::Loop() {
    platform::NameCurrentThread("TControlThread");
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_terminated || !m_commands.empty(); });
        if (m_terminated) break;
        const std::uint8_t command = m_commands.front();
        m_commands.pop_front();
        m_busy = true;
        // Unlocked during the call so that Queue, and a Terminate that only sets the flag, do not
        // block on a running command.
        lock.unlock();
        m_run(command);
        lock.lock();
        m_busy = false;
        if (m_commands.empty()) m_idle.notify_all();
    }
    // Commands left over at termination are dropped, and waiters are woken so that WaitIdle
    // returns.
    m_commands.clear();
    m_idle.notify_all();
}

}  // namespace tessel
