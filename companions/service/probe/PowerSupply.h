#pragma once
// The battery and the power source: /sys/class/power_supply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "probe/HardwareProbe.h"

namespace tessel::probe {

/// One power supply as the kernel describes it. Energies in µWh, power in µW, charges in µAh,
/// currents in µA, voltages in µV, temperature in tenths of a degree.
struct PowerSupply {
    std::string name;    // "BAT0", "AC", "ucsi-source-psy-USBC000:001"
    std::string type;    // "Battery", "Mains", "USB", ...
    std::string scope;   // "Device" for a peripheral's own battery (a wireless mouse)
    std::string status;  // "Charging", "Discharging", "Full", "Not charging", "Unknown"
    bool online = false;
    bool present = true;
    std::optional<std::int64_t> capacity;  // percent
    std::optional<std::int64_t> energyNow, energyFull, energyFullDesign, powerNow;
    std::optional<std::int64_t> chargeNow, chargeFull, chargeFullDesign, currentNow;
    std::optional<std::int64_t> voltageMinDesign, voltageNow;
    std::optional<std::int64_t> temperatureTenths;
    std::string manufacturer;
    std::string modelName;
    std::string serialNumber;
};

std::vector<PowerSupply> ReadPowerSupplies(const SysRoot& root);

/// The machine's own battery: the first present supply of type Battery whose scope is not
/// "Device"; null when there is none.
const PowerSupply* SystemBattery(const std::vector<PowerSupply>& supplies);

/// The battery record: product, wear "12%", capacities in mWh, serial number.
TBatteryParams BatteryRecord(const PowerSupply& battery);

/// Capacities in mWh (from the energy counters, else charge × design voltage); 0 when unknown.
std::int32_t DesignCapacityMilliwattHours(const PowerSupply& battery);
std::int32_t FullCapacityMilliwattHours(const PowerSupply& battery);
/// "12%": how much of the design capacity is lost; "" when a capacity is unknown.
std::string WearText(const PowerSupply& battery);

/// The battery part of a sensor sample: charge, power state ("正在充电", "交流电源" or "" on
/// battery), remaining time and time to full ("1 小时 23 分钟").
BatteryStatus BatteryStatusBlock(const std::vector<PowerSupply>& supplies);

/// The battery's temperature in whole degrees; nothing without a battery sensor.
std::optional<std::int32_t> BatteryTemperature(const std::vector<PowerSupply>& supplies);

/// "1 小时 23 分钟", "45 分钟".
std::string DurationText(std::int64_t minutes);

}  // namespace tessel::probe
