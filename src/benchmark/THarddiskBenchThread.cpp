/*
 * Runs the disk phase on a thread started by the constructor. Before measuring each mode, 0 then
 * 1, it posts that mode to the window. Both throughputs go out in one PhaseResult when the work
 * ends. The destructor joins, so destroying the object waits for a running measurement.
 */
#include "benchmark/THarddiskBenchThread.h"

#include <memory>

#include "base/Log.h"
#include "benchmark/BenchmarkMessages.h"

namespace tessel {

THarddiskBenchThread::THarddiskBenchThread(BenchmarkRunState& state, DiskLibrary& library, platform::MessageLoop& loop,
                                           platform::WindowHandle window, std::string drive)
    : m_state(state), m_library(library), m_loop(loop), m_window(window), m_drive(std::move(drive)) {
    m_thread = std::jthread([this] { Execute(); });
}

THarddiskBenchThread::~THarddiskBenchThread() {
    Join();
}

void THarddiskBenchThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void THarddiskBenchThread::Execute() {
    auto result = std::make_unique<PhaseResult>();
    m_state.inLibrary.store(true);
    try {
        // Cancellation is checked only between modes: a measurement already running finishes, and
        // a skipped mode keeps its default throughput.
        for (int mode = 0; mode < 2 && !m_state.cancelled.load(); ++mode) {
            m_loop.PostMessage(m_window, kBenchDiskModeMessage, 0, mode);
            result->throughputs[static_cast<std::size_t>(mode)] = m_library.Measure(mode, m_drive, kDiskBlockKiB);
        }
    } catch (...) {
        TESSEL_TRACE("benchmark", "the disk measurement failed");
        result->raised = true;
        // An exception discards both throughputs, even a mode that had finished, and marks the
        // result raised.
        result->throughputs = {};
    }
    // Cleared on every path, before the end message is posted.
    m_state.inLibrary.store(false);
    m_loop.PostMessage(m_window, kBenchPhaseEndMessage, kDiskPhase, 0, std::move(result));
}

}  // namespace tessel
