/*
 * Runs the memory phase on a thread started by the constructor. It calls group 2 of the library
 * with the processor count and forwards each sub-test index the library reports to the window. An
 * end message with a PhaseResult is posted on every path, cancelled or failed ones included. The
 * destructor joins.
 */
#include "benchmark/TMemoryBenchThread.h"

#include <memory>

#include "base/Log.h"
#include "benchmark/BenchmarkMessages.h"

namespace tessel {

TMemoryBenchThread::TMemoryBenchThread(BenchmarkRunState& state, NBenchLibrary& library, platform::MessageLoop& loop,
                                       platform::WindowHandle window, int processorCount)
    : m_state(state), m_library(library), m_loop(loop), m_window(window), m_processorCount(processorCount) {
    m_thread = std::jthread([this] { Execute(); });
}

TMemoryBenchThread::~TMemoryBenchThread() {
    Join();
}

void TMemoryBenchThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void TMemoryBenchThread::Execute() {
    auto result = std::make_unique<PhaseResult>();
    m_state.inLibrary.store(true);
    // A run already cancelled skips the library and still posts an empty result, so the page
    // always gets its phase end.
    if (!m_state.cancelled.load()) {
        const SubTestProgress progress = [this](int index) {
            m_loop.PostMessage(m_window, kBenchSubTestMessage, kMemoryPhase, index);
        };
        try {
            result->values[0] = m_library.Run(2, m_processorCount, progress);
        } catch (...) {
            TESSEL_TRACE("benchmark", "the memory measurement failed");
            result->raised = true;
            // On an exception the value is cleared and raised set, so no partial figure reaches
            // the page.
            result->values = {};
        }
    }
    // Cleared on every path before the end message is posted.
    m_state.inLibrary.store(false);
    m_loop.PostMessage(m_window, kBenchPhaseEndMessage, kMemoryPhase, 0, std::move(result));
}

}  // namespace tessel
