/*
 * Runs the power-save thread's loop and prepares its sensor input. The GUI thread builds
 * CoolingReadings from one sensor snapshot and hands them over under m_readingsMutex. Each pass
 * reads the time once, then watches the power source, adds the saved energy and drives cooling.
 * All of these read and change the shared PowerSaveStatus and tell the page only through posted
 * messages. Terminate sets a flag under m_wakeMutex and requests the stop token, so the pause ends
 * and the loop returns before the next pass.
 */
#include "powersave/TPowerSaveThread.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "base/Log.h"
#include "service/HardwareStores.h"

namespace tessel {
namespace {

// Accounting intervals are this plus 0, 1000 or 2000 ms, so 3000, 4000 or 5000 ms; totals are
// handed to saveSettings at most once per kSaveInterval.
constexpr std::uint64_t kShortestInterval = 3000;
constexpr std::uint64_t kSaveInterval = 60000;
// Cooling ends only when the chip is more than this many degrees below where it began ...
constexpr std::int32_t kCoolingMargin = 2;
// ... and no earlier than this after it began.
constexpr std::uint64_t kShortestCooling = 120000;
// A chip must have been over its threshold more often than this before cooling starts.
constexpr std::int32_t kOverThresholdCount = 5;

}  // namespace

CoolingReadings CoolingReadingsFrom(const HardwareStores& stores) {
    // One snapshot serves all six values, so temperatures, thresholds and counts come from the
    // same sample.
    const auto snapshot = stores.Snapshot();
    const std::size_t cpu = DescriptorOf(WarningSensor::Cpu).index;
    const std::size_t graphicsIndex = DescriptorOf(WarningSensor::Graphics).index;
    CoolingReadings readings;
    readings.cpuTemperature = snapshot->values[cpu];
    readings.graphicsTemperature = snapshot->values[graphicsIndex];
    readings.cpuThreshold = snapshot->stats[cpu].threshold;
    readings.graphicsThreshold = snapshot->stats[graphicsIndex].threshold;
    readings.cpuOverThreshold = snapshot->stats[cpu].overThreshold;
    readings.graphicsOverThreshold = snapshot->stats[graphicsIndex].overThreshold;
    std::string graphics = stores.SummaryParams().graphicsCard.Text();
    std::transform(graphics.begin(), graphics.end(), graphics.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Lower-casing first lets "ATI Radeon" match as "ati radeon"; the trailing space keeps the
    // match to "ati" as a separate word start.
    readings.atiGraphics = graphics.find("ati ") != std::string::npos;
    return readings;
}

TPowerSaveThread::TPowerSaveThread(Context context) : m_context(std::move(context)) {
    if (m_context.clock == nullptr) m_context.clock = &DefaultClock();
    // m_start is the zero of Now(), so the first interval starts near 0 and m_lastSave counts the
    // first minute from construction.
    m_start = m_context.clock->Now();
    // Clearing heatMode matches m_chosen starting empty; ControlCooling expects heatMode set only
    // with a chosen chip.
    m_context.status->Update([](PowerSaveValues& values) { values.heatMode = false; });
    m_intervalStart = Now();
    m_lastSave = m_intervalStart;
    m_interval = NextInterval();
}

TPowerSaveThread::~TPowerSaveThread() {
    // Terminate must come first: it sets m_terminated and ends the pause, otherwise the loop keeps
    // running and join would never return.
    Terminate();
    if (m_thread.joinable()) m_thread.join();
}

void TPowerSaveThread::Resume() {
    // A second Resume does nothing while the thread object is joinable, even after its loop has
    // ended, so a finished loop is not restarted.
    if (m_thread.joinable()) return;
    m_thread = std::thread([this] { Execute(); });
}

void TPowerSaveThread::Terminate() {
    {
        // The flag is set under the same mutex Execute reads it with, and the stop is requested
        // after, so a loop waking from the pause sees it.
        std::lock_guard lock(m_wakeMutex);
        m_terminated = true;
    }
    m_stop.request_stop();
}

void TPowerSaveThread::SetCoolingReadings(const CoolingReadings& readings) {
    std::lock_guard lock(m_readingsMutex);
    m_readings = readings;
}

void TPowerSaveThread::Execute() {
    for (;;) {
        {
            std::lock_guard lock(m_wakeMutex);
            // Checked before each pass, so a Terminate during a pass still lets that pass finish
            // and stops the next one.
            if (m_terminated) return;
        }
        RunPass();
        // A false answer from the wait, as when the stop is requested, ends the loop without
        // another pass.
        if (!m_context.clock->WaitFor(m_context.timing.round, m_stop.get_token())) return;
    }
}

// Milliseconds since the thread was made, as the intervals count them.
std::uint64_t TPowerSaveThread::Now() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_context.clock->Now() - m_start).count());
}

std::uint64_t TPowerSaveThread::NextInterval() const {
    int step = 0;
    if (m_context.timing.intervalStep) {
        // The test hook is clamped, so returning 7 gives step 2 and a 5000 ms interval.
        step = std::clamp(m_context.timing.intervalStep(), 0, 2);
    } else {
        // One generator per thread, seeded once from random_device, then reused for every
        // interval.
        static thread_local std::minstd_rand generator{std::random_device{}()};
        step = std::uniform_int_distribution<int>(0, 2)(generator);
    }
    return kShortestInterval + 1000 * static_cast<std::uint64_t>(step);
}

void TPowerSaveThread::Post(std::uint32_t message) const {
    const platform::WindowHandle window = m_pageWindow.load();
    // Messages are dropped while no page window is set or no loop was given.
    if (window != 0 && m_context.loop) m_context.loop->PostMessage(window, message);
}

void TPowerSaveThread::RunPass() {
    // `now` is read once so accounting and cooling see the same time in a pass.
    const std::uint64_t now = Now();
    WatchPowerSource();
    AccountEnergy(now);
    ControlCooling(now);
}

void TPowerSaveThread::WatchPowerSource() {
    if (!m_context.isOnBattery) return;
    const bool onBattery = m_context.isOnBattery();
    bool changed = false;
    // The compare and store happen under the status lock, so a concurrent reader never sees the
    // old source with the new flag.
    m_context.status->Update([&](PowerSaveValues& values) {
        changed = values.onBattery != onBattery;
        values.onBattery = onBattery;
    });
    if (changed) {
        TESSEL_TRACE("powersave", (onBattery ? "on battery" : "on mains"));
        // Posted only on a change; as onBattery starts false, a first pass on mains posts nothing.
        Post(kPowerSourceChangedMessage);
    }
}

void TPowerSaveThread::AccountEnergy(std::uint64_t now) {
    if (now - m_intervalStart < m_interval) return;
    // The whole elapsed time counts, overrun included: an interval of 4000 ms started at 1000 and
    // checked at 5100 adds savingRate × 4.1.
    const std::uint64_t elapsed = now - m_intervalStart;
    bool counted = false;
    PowerSaveValues saved;
    m_context.status->Update([&](PowerSaveValues& values) {
        // A benchmark that stopped the engine leaves `on` set, but nothing is saved meanwhile.
        if (values.EngineActive()) {
            values.totalSaved += static_cast<double>(elapsed) * values.savingRate / 1000.0;
            counted = true;
        }
        // The snapshot is taken under the same lock, so saveSettings sees exactly the totals just
        // added.
        saved = values;
    });
    if (counted) Post(kEnergySavedMessage);
    if (now - m_lastSave >= kSaveInterval) {
        // Called outside the status lock and every minute whether or not energy was counted.
        if (m_context.saveSettings) m_context.saveSettings(saved);
        m_lastSave = now;
    }
    // The interval restarts even while nothing was counted, so time with the engine inactive is
    // never added later.
    m_intervalStart = now;
    m_interval = NextInterval();
}

void TPowerSaveThread::ControlCooling(std::uint64_t now) {
    // Cooling is skipped on OS major version 5 or below.
    if (m_context.osMajorVersion <= 5) return;
    const PowerSaveValues values = m_context.status->Get();
    // While power saving is off or held, heatMode and the chosen chip are left as they are until
    // the engine is active again.
    if (!values.EngineActive()) return;
    CoolingReadings readings;
    {
        std::lock_guard lock(m_readingsMutex);
        readings = m_readings;
    }
    if (!values.heatMode) {
        std::optional<ChosenChip> chosen;
        // The processor is tried first and needs to be strictly above its threshold; the graphics
        // chip may be at it but must be ATI. A count above kOverThresholdCount means at least six
        // samples.
        if (readings.cpuTemperature > 0 && readings.cpuThreshold > 0 &&
            readings.cpuTemperature > readings.cpuThreshold && readings.cpuOverThreshold > kOverThresholdCount) {
            chosen = ChosenChip{false, readings.cpuTemperature, now};
        } else if (readings.graphicsTemperature > 0 && readings.graphicsThreshold > 0 &&
                   readings.graphicsTemperature >= readings.graphicsThreshold &&
                   readings.graphicsOverThreshold > kOverThresholdCount && readings.atiGraphics) {
            chosen = ChosenChip{true, readings.graphicsTemperature, now};
        }
        if (!chosen) return;
        m_chosen = chosen;
        // heatMode is set before the engine call, so other readers see cooling from this point on.
        m_context.status->Update([](PowerSaveValues& status) { status.heatMode = true; });
        TESSEL_TRACE("powersave", "cooling on for the " << (chosen->graphics ? "graphics chip" : "processor") << " at "
                                                        << chosen->temperature);
        // Its answer is not used: the chip stays chosen, and cooling ends by the same rule either way.
        m_context.wrapper->SetCooling(values.scheme, true);
        // Returning here makes the end check begin on the next pass, measured from `now`.
        return;
    }
    if (!m_chosen) {
        // Only this thread sets heatMode, always with a chosen chip.
        return;
    }
    const std::int32_t current = m_chosen->graphics ? readings.graphicsTemperature : readings.cpuTemperature;
    // Cooling ends only below the start minus the margin and after kShortestCooling: started at 90
    // degrees, it needs 87 or less and 120000 ms.
    if (current >= m_chosen->temperature - kCoolingMargin || now - m_chosen->since < kShortestCooling) return;
    if (!m_context.wrapper->SetCooling(values.scheme, false)) return;  // tried again on a later pass
    // heatMode is cleared only after the engine accepted the change, so a refused call leaves the
    // chip chosen and retries on a later pass.
    m_context.status->Update([](PowerSaveValues& status) { status.heatMode = false; });
    m_chosen.reset();
    TESSEL_TRACE("powersave", "cooling off at " << current);
}

}  // namespace tessel
