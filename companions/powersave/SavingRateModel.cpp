/*
 * Turns sysfs readings into watts and watts into a saving estimate. MeasureWatts prefers a
 * discharging battery; otherwise it takes the difference of the RAPL counters against the reading
 * kept from an earlier call, so it holds state between queries. Estimate is stateless.
 */
#include "SavingRateModel.h"

#include <cmath>

namespace tessel::powersave {
namespace {

constexpr double kProfileFullShare = 0.15;
constexpr double kProfileSmartShare = 0.05;
constexpr double kScreenFullShare = 0.13;
constexpr double kScreenSmartShare = 0.07;
constexpr auto kMinimumInterval = std::chrono::milliseconds(200);

}  // namespace

std::optional<double> SavingRateModel::MeasureWatts(const PowerSysfs& sysfs,
                                                    std::chrono::steady_clock::time_point now) {
    if (const auto battery = sysfs.BatteryWatts()) return battery;
    Reading reading{sysfs.EnergyCounters(), now};
    if (reading.counters.empty()) {
        m_previous.reset();
        m_processorWatts.reset();
        return std::nullopt;
    }
    // Calls closer than 200 ms return the last figure and keep the older reading, so the next
    // interval still spans at least 200 ms.
    if (m_previous && now - m_previous->time < kMinimumInterval) return m_processorWatts;
    if (m_previous && m_previous->counters.size() == reading.counters.size()) {
        double microjoules = 0;
        bool sameDomains = true;
        for (std::size_t i = 0; i < reading.counters.size(); ++i) {
            const auto& before = m_previous->counters[i];
            const auto& after = reading.counters[i];
            sameDomains = sameDomains && before.domain == after.domain;
            if (after.microjoules >= before.microjoules) {
                microjoules += static_cast<double>(after.microjoules - before.microjoules);
            } else if (after.rangeMicrojoules > before.microjoules) {
                microjoules += static_cast<double>(after.rangeMicrojoules - before.microjoules + after.microjoules);
            }
        }
        const double seconds = std::chrono::duration<double>(now - m_previous->time).count();
        // For example, 3000000 µJ over 0.2 s gives 15 W. A change in the number of domains or
        // their names keeps the previous figure.
        if (sameDomains && seconds > 0) m_processorWatts = microjoules / 1e6 / seconds;
    }
    m_previous = std::move(reading);
    return m_processorWatts;
}

SavingEstimate SavingRateModel::Estimate(int scheme, bool cooling, const SavingControls& controls,
                                         std::optional<double> watts, bool wattsIncludeScreen) {
    SavingEstimate estimate;
    const bool full = scheme == 2 || (scheme == 1 && cooling);
    if (scheme == 1 || scheme == 2) {
        if (controls.processorProfile) {
            estimate.share += full ? kProfileFullShare : kProfileSmartShare;
            estimate.performanceLevel = full ? 70 : 90;
        }
        if (controls.backlight && controls.lowerBrightness && wattsIncludeScreen) {
            // This tests scheme 2 rather than full, so smart cooling's cooling variant still
            // counts the 7% screen share.
            estimate.share += scheme == 2 ? kScreenFullShare : kScreenSmartShare;
        }
    }
    estimate.consumptionLevel = static_cast<int>(std::lround(100 * (1 - estimate.share)));
    if (watts && *watts > 0) {
        estimate.measuredWatts = *watts;
        // Scheme 2 with both controls on a battery gives share 0.28, consumption 72 and
        // performance 70. At 20 W the rate is 20 × 0.28 / 3600000 ≈ 1.56e-6 kWh per second.
        estimate.kilowattHoursPerSecond = *watts * estimate.share / 3'600'000.0;
    }
    return estimate;
}

}  // namespace tessel::powersave
