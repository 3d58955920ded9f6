#pragma once
// The memory phase's worker: runs group 2 of the processor library unless the run was cancelled,
// with `inLibrary` set around the call, and posts the value to the page (kBenchPhaseEndMessage,
// phase 3). The page owns it and cancels before destroying it.
#include <thread>

#include "benchmark/BenchmarkLibraries.h"
#include "benchmark/BenchmarkRunState.h"
#include "platform/MessageLoop.h"

namespace tessel {

class TMemoryBenchThread {
public:
    /// `library` must be able to run and outlive the thread.
    TMemoryBenchThread(BenchmarkRunState& state, NBenchLibrary& library, platform::MessageLoop& loop,
                       platform::WindowHandle window, int processorCount);
    ~TMemoryBenchThread();
    TMemoryBenchThread(const TMemoryBenchThread&) = delete;
    TMemoryBenchThread& operator=(const TMemoryBenchThread&) = delete;

    void Join();

private:
    void Execute();

    BenchmarkRunState& m_state;
    NBenchLibrary& m_library;
    platform::MessageLoop& m_loop;
    platform::WindowHandle m_window;
    int m_processorCount;
    std::jthread m_thread;
};

}  // namespace tessel
