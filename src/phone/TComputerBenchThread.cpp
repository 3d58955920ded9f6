#include "phone/TComputerBenchThread.h"

#include <utility>

namespace tessel {

TComputerBenchThread::TComputerBenchThread(std::unique_ptr<NBenchLibrary> library, int threadCount,
                                           std::function<void(long long)> done)
    : m_library(std::move(library)),
      m_threadCount(threadCount),
      m_done(std::move(done)),
      m_thread([this](const std::stop_token& stop) { Run(stop); }) {}

TComputerBenchThread::~TComputerBenchThread() {
    Stop();
    if (m_thread.joinable()) m_thread.join();
}

void TComputerBenchThread::Stop() {
    m_thread.request_stop();
    // The library keeps a stop asked while nothing runs for its next run: only a running one is told.
    if (m_library && m_measuring.load()) m_library->Terminate();
}

void TComputerBenchThread::Run(const std::stop_token& stop) {
    long long total = 0;
    bool failed = m_library == nullptr || !m_library->CanRun();
    for (const int group : {1, 3}) {
        if (failed || stop.stop_requested()) break;
        try {
            // Marked before the last look at the stop, so a stop either sees the run or ends it here.
            m_measuring.store(true);
            if (stop.stop_requested()) {
                m_measuring.store(false);
                break;
            }
            total += m_library->Run(group, m_threadCount, {});
            m_measuring.store(false);
        } catch (...) {
            m_measuring.store(false);
            failed = true;
        }
    }
    if (!stop.stop_requested() && m_done) m_done(failed ? 0 : total);
    m_finished.store(true);
}

}  // namespace tessel
