#pragma once
// The process-wide power-save status, shared by the power-save thread, the page, the main window,
// the benchmark page and the pop-ups. Every read and write goes through one lock, so the thread's
// energy accounting and the page's start and stop never see half an update.
#include <functional>
#include <mutex>

#include "powersave/PowerSaveRecords.h"

namespace tessel {

struct PowerSaveValues {
    bool on = false;           ///< power saving is on
    int scheme = kSchemeNone;  ///< 0 none, 1 smart cooling, 2 full saving
    bool onBattery = false;    ///< the last known power source
    double totalSaved = 0;     ///< kWh ("度") saved so far
    double savingRate = 0;     ///< kWh per second at the current scheme and power source
    bool heatMode = false;     ///< the engine runs the cooling variant of the scheme
    /// A benchmark run has stopped the engine while `on` stays set: nothing is saved meanwhile.
    bool heldForBenchmark = false;
    PowerSaveState settings = kFallbackPowerSaveState;

    /// Power saving is on and the engine really runs the scheme.
    bool EngineActive() const { return on && !heldForBenchmark; }
};

class PowerSaveStatus {
public:
    PowerSaveValues Get() const {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    /// Changes the values under the lock; `change` must not call back into the status.
    void Update(const std::function<void(PowerSaveValues&)>& change) {
        std::lock_guard lock(m_mutex);
        change(m_values);
    }

private:
    mutable std::mutex m_mutex;
    PowerSaveValues m_values;
};

}  // namespace tessel
