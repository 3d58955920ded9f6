/*
 * Copies the hardware summary lines, the processor clock, the memory size, the graphics cards'
 * DirectX 9 status, the OS profile and the machine identity into the score report's facts;
 * ScoreSensorSums copies the sensor statistics' sums and counts.
 */
#include "app/ScoreReportFacts.h"

#include "app/GpuNames.h"
#include "app/TWomOSInfo.h"

namespace tessel {

MachineReportFacts ScoreReportFacts(const HardwareStores& stores, const OsProfile& profile,
                                    const MachineIdentity& identity, std::optional<std::uint64_t> largestFreeBytes) {
    const TSummaryParams& summary = stores.SummaryParams();
    MachineReportFacts facts;
    facts.processor = summary.processor.Text();
    facts.board = summary.motherboard.Text();
    // The chipset goes in parentheses after the board: board "A" and chipset "B" give "A(B)"; an
    // empty chipset adds nothing.
    if (const std::string chipset = summary.chipset.Text(); !chipset.empty()) facts.board += "(" + chipset + ")";
    facts.graphics = summary.graphicsCard.Text();
    facts.memory = summary.memory.Text();
    facts.memorySupplement = summary.memorySupplement.Text();
    facts.monitor = summary.monitor.Text();
    facts.mainDisk = summary.mainDisk.Text();
    facts.opticalDrive = summary.opticalDrive.Text();
    facts.model = summary.computerModel.Text();
    facts.machineType = summary.machineType.Text();
    facts.machineForm = summary.machineForm.Get();
    facts.osName = OsNameFor(profile.major, profile.minor);
    facts.is64Bit = profile.is64Bit;
    facts.cpuFrequency = stores.CpuParams().coreClock.Get();
    facts.memorySize = stores.FeatureParams().memorySize.Get();
    for (const TVideoCardParams& card : stores.VideoCardParams()) {
        // One matching card is enough; otherwise directX9 keeps its default.
        if (IsDirectX9Gpu(card.name.Text())) facts.directX9 = true;
    }
    facts.largestFreeBytes = largestFreeBytes;
    facts.machineIdentifier = identity.machineId;
    // The memory records carry no module speed: it stays unknown (0).
    return facts;
}

SensorSums ScoreSensorSums(const SensorSnapshot& snapshot) {
    SensorSums sums{};
    // Copies up to the shorter of the two lengths; entries past the snapshot's statistics stay
    // zero.
    for (std::size_t i = 0; i < sums.size() && i < snapshot.stats.size(); ++i) {
        sums[i] = SensorSum{snapshot.stats[i].sum, snapshot.stats[i].count};
    }
    return sums;
}

}  // namespace tessel
