#include "benchmark/TXPBenchmark.h"

#include <memory>

#include "base/Log.h"
#include "benchmark/BenchmarkMessages.h"

namespace tessel {

TXPBenchmark::TXPBenchmark(BenchmarkRunState& state, NBenchLibrary* library, platform::MessageLoop& loop,
                           platform::WindowHandle window, std::chrono::milliseconds startDelay, int processorCount)
    : m_state(state),
      m_library(library),
      m_loop(loop),
      m_window(window),
      m_startDelay(startDelay),
      m_processorCount(processorCount) {
    m_thread = std::jthread([this] { Execute(); });
}

TXPBenchmark::~TXPBenchmark() {
    Join();
}

void TXPBenchmark::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void TXPBenchmark::Execute() {
    // The pause ends early on a cancel: nothing is measured then anyway.
    const auto until = std::chrono::steady_clock::now() + m_startDelay;
    while (!m_state.cancelled.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto result = std::make_unique<PhaseResult>();
    if (m_library != nullptr && m_library->CanRun() && !m_state.cancelled.load()) {
        const SubTestProgress progress = [this](int index) {
            m_loop.PostMessage(m_window, kBenchSubTestMessage, kProcessorPhase, index);
        };
        try {
            result->values[0] = m_library->Run(1, m_processorCount, progress);
            if (!m_state.cancelled.load()) result->values[1] = m_library->Run(3, m_processorCount, progress);
        } catch (...) {
            TESSEL_TRACE("benchmark", "the processor measurement failed");
            result->raised = true;
            result->values = {};
        }
    }
    m_loop.PostMessage(m_window, kBenchPhaseEndMessage, kProcessorPhase, 0, std::move(result));
}

}  // namespace tessel
