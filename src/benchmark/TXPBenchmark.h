#pragma once
// The processor phase's worker: after a short pause (other programs settle after the click) it
// runs groups 1 and 3 of the processor library, the second only when the run was not cancelled
// meanwhile, and posts both values to the page (kBenchPhaseEndMessage, phase 1). Sub-test starts
// are posted as they come (kBenchSubTestMessage). The page owns it; destroying it waits for the
// thread, so the page cancels first.
#include <chrono>
#include <thread>

#include "benchmark/BenchmarkLibraries.h"
#include "benchmark/BenchmarkRunState.h"
#include "core/Clock.h"
#include "platform/MessageLoop.h"

namespace tessel {

class TXPBenchmark {
public:
    /// `library` may be null or unable to run: the value is then 0. It must outlive the thread.
    TXPBenchmark(BenchmarkRunState& state, NBenchLibrary* library, platform::MessageLoop& loop,
                 platform::WindowHandle window, std::chrono::milliseconds startDelay, int processorCount, Clock& clock);
    ~TXPBenchmark();
    TXPBenchmark(const TXPBenchmark&) = delete;
    TXPBenchmark& operator=(const TXPBenchmark&) = delete;

    /// Waits for the thread to end.
    void Join();

private:
    void Execute();

    BenchmarkRunState& m_state;
    NBenchLibrary* m_library;
    platform::MessageLoop& m_loop;
    platform::WindowHandle m_window;
    std::chrono::milliseconds m_startDelay;
    Clock& m_clock;
    int m_processorCount;
    std::jthread m_thread;
};

}  // namespace tessel
