#pragma once
// One moment of the sensors: the values of the latest sample, the loads, the battery, the history
// and statistics, and the thresholds they are judged by. The record stores build a new snapshot
// for every sample and load update and never change it afterwards, so every reader (the pages, the
// pop-ups, the warnings, power saving, the tray and the shared block) sees one consistent whole.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/SensorModel.h"
#include "service/HardwareRecords.h"

namespace tessel {

/// Samples kept in the sensor history.
inline constexpr std::size_t kSensorHistoryLength = 61;

/// One entry of the sensor history: the raw values of a sample, board and battery apart.
struct SensorHistorySample {
    std::int32_t cpuTemperature = 0;
    std::int32_t graphicsTemperature = 0;
    std::int32_t diskTemperature = 0;
    std::int32_t boardTemperature = 0;
    std::int32_t batteryTemperature = 0;
    std::int32_t cpuFan = 0;
    bool operator==(const SensorHistorySample&) const = default;
};

/// The run's statistics of one sensor value.
struct TSensorStats {
    std::int64_t sum = 0;    // of accepted values
    std::int32_t count = 0;  // accepted values
    std::int32_t maximum = 0;
    std::int32_t minimum = 0;        // 0 = none yet
    std::int32_t threshold = 0;      // warning threshold; 0 = none
    std::int32_t overThreshold = 0;  // values at or above the threshold
    bool operator==(const TSensorStats&) const = default;
};

struct SensorSnapshot {
    /// Samples and load updates stored before this snapshot was made (0: none yet).
    std::uint64_t sequence = 0;
    /// The current values by SensorIndex. The fan starts at -1: no fan sensor until a sample says
    /// otherwise.
    std::array<std::int32_t, SensorIndex::Count> values{0, 0, 0, 0, -1};
    BoardOrBatteryMode boardOrBatteryMode = BoardOrBatteryMode::NoSample;
    std::int32_t cpuUsage = 0;
    std::int32_t memoryLoad = 0;
    BatteryStatus battery{};
    /// Newest first, at most kSensorHistoryLength samples; the front is the latest sample.
    std::deque<SensorHistorySample> history;
    std::array<TSensorStats, SensorIndex::Count> stats{};
    SensorThresholds thresholds{};

    std::int32_t Value(WarningSensor sensor) const { return values[DescriptorOf(sensor).index]; }
    std::int32_t Threshold(WarningSensor sensor) const { return thresholds[static_cast<std::size_t>(sensor)]; }
    /// The descriptor of a value: the board's or the battery's for the shared one, as the sample says.
    const SensorDescriptor& Descriptor(std::size_t index) const { return DescriptorOf(index, boardOrBatteryMode); }

    /// The raw value of the latest sample for a descriptor (board and battery each their own); 0
    /// before the first sample.
    std::int32_t RawValue(const SensorDescriptor& descriptor) const;

    /// Whether a warned sensor reads above its threshold. A sensor without a value (below 1) or
    /// without a threshold (below 1) never does, nor does the board while the shared value holds
    /// the battery's temperature.
    bool IsHot(WarningSensor sensor) const;
    /// The warned sensors above their thresholds, in WarningSensor order.
    std::vector<WarningSensor> HotSensors() const;
};

}  // namespace tessel
