#pragma once
// The live values that the record stores hand to the shared monitor block, where the desk band and
// the floating monitor read them. The monitoring subsystem implements this over the mapped block;
// while the block is not mapped the stores have none and skip these writes.
#include <cstdint>

namespace tessel {

/// The values of one sensor sample that the shared block shows, raw as the service sent them (the
/// board and the battery temperature each in its own field).
struct PublishedSensorValues {
    std::int32_t cpuTemperature = 0;
    std::int32_t graphicsTemperature = 0;
    std::int32_t diskTemperature = 0;
    std::int32_t boardTemperature = 0;
    std::int32_t batteryTemperature = 0;
    std::int32_t memoryLoad = 0;
    std::int32_t cpuUsage = 0;
};

class SharedMonitorValues {
public:
    virtual ~SharedMonitorValues() = default;
    /// A sensor sample arrived.
    virtual void PublishSensorValues(const PublishedSensorValues& values) = 0;
    /// A load update arrived (between samples).
    virtual void PublishLoad(std::int32_t cpuUsage, std::int32_t memoryLoad) = 0;

protected:
    SharedMonitorValues() = default;
    SharedMonitorValues(const SharedMonitorValues&) = default;
    SharedMonitorValues& operator=(const SharedMonitorValues&) = default;
};

}  // namespace tessel
