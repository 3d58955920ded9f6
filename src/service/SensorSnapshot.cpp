/*
 * Derives per-sensor readings and warning state from one snapshot: raw values come from the newest
 * history sample, and hot checks compare current values with their thresholds.
 */
#include "service/SensorSnapshot.h"

namespace tessel {

// The shared board-or-battery index takes the battery's temperature only when the descriptor's use
// is Battery. Any index not listed returns the fan value.
std::int32_t SensorSnapshot::RawValue(const SensorDescriptor& descriptor) const {
    if (history.empty()) return 0;
    const SensorHistorySample& latest = history.front();
    switch (descriptor.index) {
        case SensorIndex::CpuTemperature:
            return latest.cpuTemperature;
        case SensorIndex::GraphicsTemperature:
            return latest.graphicsTemperature;
        case SensorIndex::DiskTemperature:
            return latest.diskTemperature;
        case SensorIndex::BoardOrBattery:
            return descriptor.use == SensorSlotUse::Battery ? latest.batteryTemperature : latest.boardTemperature;
        default:
            return latest.cpuFan;
    }
}

// Needs a positive value, a positive threshold and a value strictly above it, so a reading of 80
// against a threshold of 80 is not hot.
bool SensorSnapshot::IsHot(WarningSensor sensor) const {
    if (sensor == WarningSensor::Board && boardOrBatteryMode == BoardOrBatteryMode::Battery) return false;
    const std::int32_t value = Value(sensor);
    const std::int32_t threshold = Threshold(sensor);
    return value > 0 && threshold > 0 && value > threshold;
}

// Casts indexes 0 to kWarningSensorCount − 1 to WarningSensor, so the result follows the enum's
// order.
std::vector<WarningSensor> SensorSnapshot::HotSensors() const {
    std::vector<WarningSensor> hot;
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        const auto sensor = static_cast<WarningSensor>(i);
        if (IsHot(sensor)) hot.push_back(sensor);
    }
    return hot;
}

}  // namespace tessel
