#include "probe/BlockDevices.h"
#include "probe/HardwareProbe.h"
#include "probe/Hwmon.h"
#include "probe/PowerSupply.h"
#include "probe/ProbeFiles.h"
#include "probe/ProcStat.h"
#include "probe/SystemInfo.h"

namespace tessel::probe {

SensorSampler::SensorSampler(SysRoot root) : m_root(std::move(root)) {
    if (const auto times = ParseProcStat(ReadFile(m_root, "/proc/stat").value_or(""))) {
        m_lastBusy = times->busy;
        m_lastTotal = times->total;
    }
    // The main disk does not change while the service runs: find its device once.
    const std::string disk = MainDiskName(m_root);
    if (!disk.empty()) m_mainDiskDevice = ResolvePath(m_root, "/sys/block/" + disk + "/device");
}

SensorSample SensorSampler::Sample() {
    SensorSample sample{};
    const auto chips = ReadHwmonChips(m_root);
    const auto zones = ReadThermalZones(m_root);
    const auto supplies = ReadPowerSupplies(m_root);
    // 0 (and −1 for the fan) mean "no sensor" to the program.
    sample.cpuTemperature = SelectCpuTemperature(chips, zones).value_or(0);
    sample.graphicsTemperature = SelectGraphicsTemperature(chips).value_or(0);
    sample.diskTemperature = SelectDiskTemperature(chips, m_mainDiskDevice).value_or(0);
    sample.boardTemperature = SelectBoardTemperature(chips, zones).value_or(0);
    sample.batteryTemperature = BatteryTemperature(supplies).value_or(0);
    sample.cpuFan = SelectCpuFan(chips);
    const LoadUpdate loads = Loads();
    sample.cpuUsage = loads.cpuUsage;
    sample.memoryLoad = loads.memoryLoad;
    sample.battery = BatteryStatusBlock(supplies);
    return sample;
}

LoadUpdate SensorSampler::Loads() {
    LoadUpdate loads{};
    if (const auto times = ParseProcStat(ReadFile(m_root, "/proc/stat").value_or(""))) {
        // Two readings within a tick or two say 0 % or 100 % by chance: the load needs an interval.
        if (times->total >= m_lastTotal && times->total - m_lastTotal < kMinimumLoadTicks) {
            loads.cpuUsage = m_lastUsage;
        } else {
            loads.cpuUsage = CpuUsagePercent({m_lastBusy, m_lastTotal}, *times);
            m_lastUsage = loads.cpuUsage;
            m_lastBusy = times->busy;
            m_lastTotal = times->total;
        }
    }
    if (const auto memory = ReadMemoryFacts(m_root)) loads.memoryLoad = memory->loadPercent;
    return loads;
}

}  // namespace tessel::probe
