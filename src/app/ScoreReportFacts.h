#pragma once
// What the score report says of the machine besides its scores: the hardware page's summary lines,
// the processor's clock and the memory size from the hardware records, whether a graphics card runs
// DirectX 9, the largest free space, the OS profile and the machine identifier.
#include "app/MachineIdentity.h"
#include "app/OsProfile.h"
#include "benchmark/ScoreReport.h"
#include "service/HardwareStores.h"

namespace tessel {

/// The facts of `stores` (records not received yet read as empty), `profile` and `identity`;
/// `largestFreeBytes` as GetLargestFreeSpace gave it (nothing when it failed).
MachineReportFacts ScoreReportFacts(const HardwareStores& stores, const OsProfile& profile,
                                    const MachineIdentity& identity, std::optional<std::uint64_t> largestFreeBytes);

/// The sums and counts of the sensor statistics in `snapshot`.
SensorSums ScoreSensorSums(const SensorSnapshot& snapshot);

}  // namespace tessel
