#pragma once
// The power-save thread: every 100 ms it watches the power source, every 3 to 5 seconds it adds
// the energy saved since the last time (only while the engine really runs a scheme), every minute
// it saves the totals, and while power saving is on it switches the scheme's cooling variant on
// when the processor or an ATI graphics chip keeps running hot, and off again once the chip has
// cooled down by more than 2 degrees and at least two minutes have passed.
//
// It reaches the page only by posting messages. The sensor readings are handed to it by the GUI
// thread (SetCoolingReadings after every sensor sample), never read from the stores directly.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/Clock.h"
#include "platform/MessageLoop.h"
#include "powersave/PowerSaveStatus.h"
#include "powersave/TPowerSaveWrapper.h"

namespace tessel {

class HardwareStores;

/// What the cooling control needs of the sensors.
struct CoolingReadings {
    std::int32_t cpuTemperature = 0;
    std::int32_t graphicsTemperature = 0;
    std::int32_t cpuThreshold = 0;  // 0: no warning threshold
    std::int32_t graphicsThreshold = 0;
    std::int32_t cpuOverThreshold = 0;  // samples at or above the threshold so far
    std::int32_t graphicsOverThreshold = 0;
    /// The summary's graphics text, lower-cased, contains "ati " (the cooling variant helps only
    /// those chips among graphics chips).
    bool atiGraphics = false;
};

/// The current values of the processor (index 0) and graphics (index 1) sensors with their
/// thresholds and counts, and the summary's graphics text. GUI thread only.
CoolingReadings CoolingReadingsFrom(const HardwareStores& stores);

class TPowerSaveThread {
public:
    struct Timing {
        std::chrono::milliseconds round{100};
        /// 0, 1 or 2: the next accounting interval is 3, 4 or 5 seconds; empty: random.
        std::function<int()> intervalStep;
    };
    struct Context {
        PowerSaveStatus* status = nullptr;
        TPowerSaveWrapper* wrapper = nullptr;
        /// Carries the power-source and energy messages to the page.
        platform::MessageLoop* loop = nullptr;
        /// GetSystemPowerStatus answered and the AC line is off.
        std::function<bool()> isOnBattery;
        /// Writes TotalSavePower, SchemeIndex and PowerSaveStarting; its failures are ignored.
        std::function<void(const PowerSaveValues& values)> saveSettings;
        /// The OS profile's major version: cooling needs 6 or later.
        int osMajorVersion = 6;
        Timing timing;
        /// The clock of the rounds and of the accounting and cooling intervals; null: the steady
        /// clock.
        Clock* clock = nullptr;
    };

    /// Ready but not running; heatMode is cleared.
    explicit TPowerSaveThread(Context context);
    /// Ends the loop and joins it.
    ~TPowerSaveThread();
    TPowerSaveThread(const TPowerSaveThread&) = delete;
    TPowerSaveThread& operator=(const TPowerSaveThread&) = delete;

    /// Starts the loop (a pass, then a round's pause, until terminated).
    void Resume();
    /// Asks the loop to end and wakes it.
    void Terminate();
    bool Running() const { return m_thread.joinable(); }

    /// The page that gets the messages; 0 while there is none.
    void SetPageWindow(platform::WindowHandle window) { m_pageWindow = window; }
    void SetCoolingReadings(const CoolingReadings& readings);

    /// One pass of the loop (the loop calls it; tests call it with their clock).
    void RunPass();

private:
    struct ChosenChip {
        bool graphics = false;
        std::int32_t temperature = 0;
        std::uint64_t since = 0;
    };

    std::uint64_t Now() const;
    std::uint64_t NextInterval() const;
    void Post(std::uint32_t message) const;
    void WatchPowerSource();
    void AccountEnergy(std::uint64_t now);
    void ControlCooling(std::uint64_t now);
    void Execute();

    Context m_context;
    Clock::TimePoint m_start;
    // Requested by Terminate: ends the pause between passes at once.
    std::stop_source m_stop;
    std::uint64_t m_intervalStart = 0;
    std::uint64_t m_interval = 0;
    std::uint64_t m_lastSave = 0;
    std::optional<ChosenChip> m_chosen;
    std::atomic<platform::WindowHandle> m_pageWindow{0};

    mutable std::mutex m_readingsMutex;
    CoolingReadings m_readings;

    std::mutex m_wakeMutex;
    bool m_terminated = false;
    std::thread m_thread;
};

}  // namespace tessel
