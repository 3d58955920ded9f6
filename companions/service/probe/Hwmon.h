#pragma once
// Temperatures and fans: the hwmon chips under /sys/class/hwmon and the thermal zones under
// /sys/class/thermal, and the choice of which sensor stands for the processor, the graphics card,
// the main disk, the board and the processor fan.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "probe/HardwareProbe.h"

namespace tessel::probe {

struct HwmonSensor {
    std::string label;       // the chip's label ("Package id 0"), else the file stem ("temp1")
    std::int64_t value = 0;  // millidegrees Celsius for temperatures, RPM for fans
};

struct HwmonChip {
    std::string name;    // "coretemp", "k10temp", "amdgpu", "nvme", "nct6798"
    std::string device;  // the chip's device as a resolved machine path; "" when it has none
    std::vector<HwmonSensor> temperatures;
    std::vector<HwmonSensor> fans;
};

struct ThermalZone {
    std::string type;  // "x86_pkg_temp", "acpitz"
    std::int64_t milliCelsius = 0;
};

/// Every chip, in the order of its hwmon number; sensors whose input cannot be read are left out.
std::vector<HwmonChip> ReadHwmonChips(const SysRoot& root);
std::vector<ThermalZone> ReadThermalZones(const SysRoot& root);

/// Degrees Celsius, or nothing when no sensor of the kind exists (or it reads nonsense).
/// Processor: coretemp's "Package id 0", k10temp's or zenpower's "Tdie" then "Tctl", else the
/// x86_pkg_temp thermal zone.
std::optional<std::int32_t> SelectCpuTemperature(const std::vector<HwmonChip>& chips,
                                                 const std::vector<ThermalZone>& zones);
/// Graphics: amdgpu's "edge", radeon, nouveau.
std::optional<std::int32_t> SelectGraphicsTemperature(const std::vector<HwmonChip>& chips);
/// The main disk: an "nvme" ("Composite") or "drivetemp" chip whose device is `diskDevice`, the
/// resolved device folder of the main disk (its NVMe controller or SCSI device).
std::optional<std::int32_t> SelectDiskTemperature(const std::vector<HwmonChip>& chips, const std::string& diskDevice);
/// The board: a Super-I/O chip's "SYSTIN"/"Motherboard" sensor, else the acpitz thermal zone.
std::optional<std::int32_t> SelectBoardTemperature(const std::vector<HwmonChip>& chips,
                                                   const std::vector<ThermalZone>& zones);
/// The processor fan in RPM: a fan labelled for the processor, else the first one turning, else
/// the first fan of an embedded controller (a laptop's one fan may stand still); −1 when there is
/// no fan sensor.
std::int32_t SelectCpuFan(const std::vector<HwmonChip>& chips);

}  // namespace tessel::probe
