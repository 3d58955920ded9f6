#pragma once
// Replay scripts: a detection, live samples, disk-health replies and misbehaviours, written as
// JSON, that the service plays instead of probing the machine ("--replay FILE"), and writes from
// a live detection ("--dump FILE"). Tests and demos run on machines without sensors with them.
//
// {
//   "description": "...",
//   "scenario": { "neverRegisters": false, "busyAtStartMs": 0, "neverFinishes": false,
//                 "driverWarning": false, "challenge": false, "disconnectAfterDetection": false,
//                 "hotCpu": false },
//   "timings": { "sampleIntervalMs": 5000, "loadIntervalMs": 1000, "stepDelayMs": 0 },
//   "records": [ { "type": 5, "fields": { "name": "...", "coreCount": 4 } },
//                { "type": 7, "items": [ { "name": "..." } ] },
//                { "type": 19, "hex": "00ff..." } ],
//   "samples": [ { "cpuTemperature": 45, "battery.powerState": "交流电源" } ],
//   "smart": [ { "disk": 0, "attributes": [ { "id": 9, "name": "通电时间", "current": 99,
//                "worst": 99, "threshold": 0, "raw": 1234 } ] } ]
// }
//
// Field names are those of the record layouts. Samples are played in a loop; type 21 carries the
// loads of the sample last played.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/HardwareSource.h"
#include "engine/ServiceEngine.h"

namespace tessel::service {

/// A script that cannot be played: the message names the place ("records[2].fields.name: ...").
class ReplayScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The CPU temperature of every sample of a "hot CPU" script.
inline constexpr std::int32_t kHotCpuTemperature = 96;

struct ReplayScript {
    std::string description;
    ServiceScenario scenario;
    bool hotCpu = false;
    EngineTimings timings;
    std::vector<DetectionRecord> records;
    std::vector<SensorSample> samples;
    std::map<std::int32_t, TSmartReply> smart;
};

/// Reads a script; throws ReplayScriptError for anything malformed or unknown.
ReplayScript ParseReplayScript(std::string_view json);

/// A script of a live detection: every record as named fields (zero fields and empty table
/// entries left out), one sample, and the disk-health replies given.
std::string WriteReplayScript(const std::vector<DetectionRecord>& records, const SensorSample& sample,
                              const std::map<std::int32_t, TSmartReply>& smart, std::string_view description);

/// Plays a script.
class ReplaySource final : public HardwareSource {
public:
    explicit ReplaySource(ReplayScript script);
    std::vector<DetectionRecord> Detect() override;
    SensorSample Sample() override;
    LoadUpdate Loads() override;
    TSmartReply Smart(std::int32_t diskIndex) override;

private:
    ReplayScript m_script;
    std::size_t m_nextSample = 0;
    LoadUpdate m_loads{};
    bool m_samplePlayed = false;
};

}  // namespace tessel::service
