/*
 * Runs one driver scan at a time on a background thread. It frees the engine's inventory, scans,
 * and builds the rows from the candidates and the save folder. It then hands those rows, with the
 * network result, to the callback on that thread.
 */
#include "drivers/TDriverUpdateThread.h"

#include "base/Log.h"

namespace tessel::drivers {

TDriverUpdateThread::TDriverUpdateThread(TDriverUpdate& engine, std::string saveDirectory)
    : m_engine(engine), m_saveDirectory(std::move(saveDirectory)) {}

TDriverUpdateThread::~TDriverUpdateThread() = default;

bool TDriverUpdateThread::Start(std::function<void(DriverScanOutcome)> finished) {
    // The exchange marks a scan as running and tells a second caller that it was refused.
    if (m_running.exchange(true)) return false;
    if (m_worker.joinable()) m_worker.join();
    m_worker = std::jthread([this, finished = std::move(finished)] {
        m_engine.FreeInventory();
        m_engine.Scan();
        DriverScanOutcome outcome;
        outcome.rows = BuildDriverRows(m_engine.Candidates(), m_saveDirectory);
        outcome.networkFailed = m_engine.NetworkFailed();
        TESSEL_TRACE("drivers", "TDriverUpdateThread.Execute, ProblemCount " << outcome.rows.problems.size());
        // Cleared before the callback runs, so Running() is already false when the callback
        // receives the outcome.
        m_running = false;
        if (finished) finished(std::move(outcome));
    });
    return true;
}

}  // namespace tessel::drivers
