#pragma once
// The comparison's computer side: the processor groups of the computer benchmark (integer, then
// floating point) on every processor, summed. A stopped run is worth 0.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "benchmark/BenchmarkLibraries.h"

namespace tessel {

class TComputerBenchThread {
public:
    /// `done` runs on the worker with the score once both groups ran (0 when stopped or failed).
    TComputerBenchThread(std::unique_ptr<NBenchLibrary> library, int threadCount, std::function<void(long long)> done);
    /// Stops the library's run and waits for the worker; `done` is not called then.
    ~TComputerBenchThread();
    /// Stops the library's run without waiting; `done` is not called then.
    void Stop();
    bool Finished() const { return m_finished.load(); }

private:
    void Run(const std::stop_token& stop);

    std::unique_ptr<NBenchLibrary> m_library;
    int m_threadCount;
    std::atomic<bool> m_measuring{false};
    std::atomic<bool> m_finished{false};
    std::function<void(long long)> m_done;
    std::jthread m_thread;
};

}  // namespace tessel
