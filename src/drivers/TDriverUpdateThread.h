#pragma once
// The driver scan's worker: frees the inventory, scans, builds the driver page's rows and hands
// them over (the message 0x49F), with whether the service was unreachable. One scan at a time.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "drivers/DriverRows.h"
#include "drivers/TDriverUpdate.h"

namespace tessel::drivers {

inline constexpr unsigned kDriverScanFinishedMessage = 0x400 + 0x9F;

struct DriverScanOutcome {
    DriverRows rows;
    bool networkFailed = false;
};

class TDriverUpdateThread {
public:
    /// `saveDirectory` is the driver save folder with its trailing separator.
    TDriverUpdateThread(TDriverUpdate& engine, std::string saveDirectory);
    /// Waits for a running scan.
    ~TDriverUpdateThread();
    TDriverUpdateThread(const TDriverUpdateThread&) = delete;
    TDriverUpdateThread& operator=(const TDriverUpdateThread&) = delete;

    /// Starts a scan; false when one runs. `finished` is called on the worker when it ends.
    bool Start(std::function<void(DriverScanOutcome)> finished);
    bool Running() const { return m_running; }

private:
    TDriverUpdate& m_engine;
    std::string m_saveDirectory;
    std::atomic<bool> m_running{false};
    std::jthread m_worker;
};

}  // namespace tessel::drivers
