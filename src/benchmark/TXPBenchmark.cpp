/*
 * Runs the processor phase on a thread of its own: it waits out the start delay, runs groups 1 and
 * 3 of the processor library, posts each sub-test start to the window, and ends by posting the
 * phase result. The constructor starts the thread and the destructor joins it, so only a cancel in
 * the shared run state makes the work end early.
 */
#include "benchmark/TXPBenchmark.h"

#include <algorithm>
#include <memory>

#include "base/Log.h"
#include "benchmark/BenchmarkMessages.h"

namespace tessel {

TXPBenchmark::TXPBenchmark(BenchmarkRunState& state, NBenchLibrary* library, platform::MessageLoop& loop,
                           platform::WindowHandle window, std::chrono::milliseconds startDelay, int processorCount,
                           Clock& clock)
    : m_state(state),
      m_library(library),
      m_loop(loop),
      m_window(window),
      m_startDelay(startDelay),
      m_clock(clock),
      m_processorCount(processorCount) {
    // The thread starts in the body, after every member it reads has been set, so Execute never
    // sees an unset field.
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
    constexpr std::chrono::milliseconds kStep{10};
    const auto until = m_clock.Now() + m_startDelay;
    while (!m_state.cancelled.load() && m_clock.Now() < until) {
        // Waits in 10 ms steps so a cancel is noticed quickly. Rounding up keeps a remainder below
        // 1 ms from turning into a zero wait and a spin. A 25 ms delay waits 10, 10, then 5.
        m_clock.WaitFor(std::min(kStep, std::chrono::ceil<std::chrono::milliseconds>(until - m_clock.Now())), {});
    }
    auto result = std::make_unique<PhaseResult>();
    if (m_library != nullptr && m_library->CanRun() && !m_state.cancelled.load()) {
        const SubTestProgress progress = [this](int index) {
            m_loop.PostMessage(m_window, kBenchSubTestMessage, kProcessorPhase, index);
        };
        try {
            result->values[0] = m_library->Run(1, m_processorCount, progress);
            // After a cancel the second group is skipped, and values[1] keeps its initial value.
            if (!m_state.cancelled.load()) result->values[1] = m_library->Run(3, m_processorCount, progress);
        } catch (...) {
            TESSEL_TRACE("benchmark", "the processor measurement failed");
            result->raised = true;
            // A failure leaves no half-measured values behind.
            result->values = {};
        }
    }
    // Posted on every path, including cancel, a missing library or a failure, so the page always
    // hears the phase end. The result travels with the message.
    m_loop.PostMessage(m_window, kBenchPhaseEndMessage, kProcessorPhase, 0, std::move(result));
}

}  // namespace tessel
