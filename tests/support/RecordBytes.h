#pragma once
// Filling record stores in tests the way the service does: a record travels as its bytes through
// StoreHardwareRecord, so the test sees exactly what the stores make of it.
#include <cstdint>

#include "service/HardwareStores.h"

namespace tessel::test {

/// Stores `record` as the service sends a record of `type`.
template <typename Record>
StoreOutcome StoreRecord(HardwareStores& stores, RecordType type, const Record& record) {
    return stores.StoreHardwareRecord(static_cast<std::int32_t>(type), StructBytes(record));
}

/// The readings of one sensor sample; a battery temperature below 1 means no battery sensor.
struct SampleValues {
    std::int32_t cpu = 50;
    std::int32_t graphics = 60;
    std::int32_t disk = 35;
    std::int32_t board = 40;
    std::int32_t battery = 0;
    std::int32_t fan = 1500;
    std::int32_t cpuUsage = 12;
    std::int32_t memoryLoad = 34;
};

/// A sensor sample carrying `values`; its battery status is zero.
inline SensorSample SampleOf(const SampleValues& values) {
    SensorSample sample{};
    sample.cpuTemperature = values.cpu;
    sample.graphicsTemperature = values.graphics;
    sample.diskTemperature = values.disk;
    sample.boardTemperature = values.board;
    sample.batteryTemperature = values.battery;
    sample.cpuFan = values.fan;
    sample.cpuUsage = values.cpuUsage;
    sample.memoryLoad = values.memoryLoad;
    return sample;
}

/// Stores one sensor sample carrying `values`.
inline StoreOutcome StoreSample(HardwareStores& stores, const SampleValues& values) {
    return StoreRecord(stores, RecordType::SensorSample, SampleOf(values));
}

}  // namespace tessel::test
