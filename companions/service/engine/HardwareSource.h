#pragma once
// Where the service's records come from: the real machine, or a replay script.
#include <cstdint>
#include <vector>

#include "service/HardwareRecords.h"

namespace tessel::service {

/// One record of a detection, as the source produced it. The pacing between records is the
/// engine's (its step delay), not the source's.
struct DetectionRecord {
    std::int32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

class HardwareSource {
public:
    virtual ~HardwareSource() = default;
    /// The hardware records of one detection (types 4 to 20, 22 to 25 and 28), in sending order.
    virtual std::vector<DetectionRecord> Detect() = 0;
    /// A whole live sample (type 3).
    virtual SensorSample Sample() = 0;
    /// The loads alone (type 21).
    virtual LoadUpdate Loads() = 0;
    /// The disk-health reply for a disk of the harddisk table (type 250).
    virtual TSmartReply Smart(std::int32_t diskIndex) = 0;
};

}  // namespace tessel::service
