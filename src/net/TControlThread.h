#pragma once
// The command queue of one engine download: a worker that runs byte commands (0 start, 1 pause,
// 2 stop) one by one in the order they were queued, so the engine is never started and paused at
// the same time from two places. Stopping the thread wakes it and joins it; commands still queued
// then are dropped.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tessel {

class TControlThread {
public:
    enum Command : std::uint8_t { kStart = 0, kPause = 1, kStop = 2 };

    /// `run` is called on the worker for every command.
    explicit TControlThread(std::function<void(std::uint8_t command)> run);
    /// Terminates and joins the worker.
    ~TControlThread();
    TControlThread(const TControlThread&) = delete;
    TControlThread& operator=(const TControlThread&) = delete;

    void Queue(std::uint8_t command);
    /// Sets the terminate flag, wakes the worker and joins it; the command it runs is finished.
    void Terminate();
    /// Waits until every command queued so far has run (tests and the manager's own shutdown).
    void WaitIdle();

private:
    void Loop();

    std::function<void(std::uint8_t)> m_run;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::uint8_t> m_commands;
    bool m_busy = false;
    bool m_terminated = false;
    std::thread m_worker;
};

}  // namespace tessel
