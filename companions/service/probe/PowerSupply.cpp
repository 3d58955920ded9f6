/*
 * Reads each entry of /sys/class/power_supply into a PowerSupply record and derives the battery
 * figures the service reports. ReadPowerSupplies builds the list on each call, SystemBattery picks
 * the machine's battery out of it, and the record, capacity, wear, status and temperature
 * functions all work from that list or that battery. Values stay in the kernel's micro units until
 * a function turns them into mWh, minutes, percent or whole degrees.
 */
#include "probe/PowerSupply.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::string_view kSupplyFolder = "/sys/class/power_supply";

// Zero or negative capacities and voltages count as missing, so WearText never divides by zero and
// MilliwattHours falls back rather than multiplying by nothing.
std::optional<std::int64_t> Positive(std::optional<std::int64_t> value) {
    if (value && *value > 0) return value;
    return std::nullopt;
}

// Uses the energy counter first (µWh ÷ 1000 = mWh), else charge times voltage, preferring the
// design minimum voltage. Example: 4,000,000 µAh and 11,400,000 µV give 4,000,000 × 11,400 ÷
// 1,000,000 = 45,600 mWh.
std::optional<std::int64_t> MilliwattHours(std::optional<std::int64_t> energy, std::optional<std::int64_t> charge,
                                           const PowerSupply& battery) {
    if (energy) return *energy / 1000;
    const auto voltage = battery.voltageMinDesign ? battery.voltageMinDesign : battery.voltageNow;
    if (charge && voltage) return *charge * (*voltage / 1000) / 1000000;
    return std::nullopt;
}

// Minutes from an amount and a rate in matching units (µWh and µW, or µAh and µA).
std::optional<std::int64_t> Minutes(std::int64_t amount, std::int64_t rate) {
    // A missing charge reaches here as −1 and a missing current as 0, and both give no time.
    // Example: 30,000,000 µWh at 15,000,000 µW is 120 minutes.
    if (amount < 0 || rate <= 0) return std::nullopt;
    return amount * 60 / rate;
}

bool IsExternalSource(const PowerSupply& supply) {
    // Mains and any type beginning with "USB" count as a line source, unless the supply belongs to
    // a peripheral.
    return supply.scope != "Device" && (supply.type == "Mains" || StartsWith(supply.type, "USB"));
}

}  // namespace

std::vector<PowerSupply> ReadPowerSupplies(const SysRoot& root) {
    std::vector<PowerSupply> supplies;
    for (const auto& name : ListDirectory(root, kSupplyFolder)) {
        const std::string folder = JoinPath(kSupplyFolder, name);
        const auto attribute = [&](std::string_view file) { return ReadAttribute(root, JoinPath(folder, file)); };
        const auto number = [&](std::string_view file) { return ReadNumber(root, JoinPath(folder, file)); };
        PowerSupply supply;
        supply.name = name;
        supply.type = attribute("type");
        if (supply.type.empty()) continue;
        supply.scope = attribute("scope");
        supply.status = attribute("status");
        // A missing online file reads as offline, and a missing present file reads as present.
        supply.online = number("online").value_or(0) != 0;
        supply.present = number("present").value_or(1) != 0;
        supply.capacity = number("capacity");
        supply.energyNow = number("energy_now");
        supply.energyFull = Positive(number("energy_full"));
        supply.energyFullDesign = Positive(number("energy_full_design"));
        supply.powerNow = number("power_now");
        supply.chargeNow = number("charge_now");
        supply.chargeFull = Positive(number("charge_full"));
        supply.chargeFullDesign = Positive(number("charge_full_design"));
        supply.currentNow = number("current_now");
        supply.voltageMinDesign = Positive(number("voltage_min_design"));
        supply.voltageNow = Positive(number("voltage_now"));
        supply.temperatureTenths = number("temp");
        supply.manufacturer = CollapseSpaces(attribute("manufacturer"));
        supply.modelName = CollapseSpaces(attribute("model_name"));
        supply.serialNumber = CollapseSpaces(attribute("serial_number"));
        supplies.push_back(std::move(supply));
    }
    return supplies;
}

const PowerSupply* SystemBattery(const std::vector<PowerSupply>& supplies) {
    for (const auto& supply : supplies) {
        // The pointer refers into the given vector and stays valid only while that vector is
        // unchanged; the first match in directory order wins.
        if (supply.type == "Battery" && supply.scope != "Device" && supply.present) return &supply;
    }
    return nullptr;
}

std::int32_t DesignCapacityMilliwattHours(const PowerSupply& battery) {
    // An unknown capacity becomes 0, and the value is held within 0 to INT32_MAX before narrowing.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        MilliwattHours(battery.energyFullDesign, battery.chargeFullDesign, battery).value_or(0), 0, INT32_MAX));
}

std::int32_t FullCapacityMilliwattHours(const PowerSupply& battery) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        MilliwattHours(battery.energyFull, battery.chargeFull, battery).value_or(0), 0, INT32_MAX));
}

std::string WearText(const PowerSupply& battery) {
    // Compare like with like: both energies, or both charges.
    std::optional<std::int64_t> full = battery.energyFull;
    std::optional<std::int64_t> design = battery.energyFullDesign;
    if (!full || !design) {
        full = battery.chargeFull;
        design = battery.chargeFullDesign;
    }
    if (!full || !design) return {};
    // The kept share is rounded to the nearest percent. For full 44,000,000 and design 50,000,000
    // it is (4,400,000,000 + 25,000,000) ÷ 50,000,000 = 88, so wear is 12; a full capacity above
    // the design clamps wear to 0.
    const std::int64_t kept = (*full * 100 + *design / 2) / *design;
    return std::to_string(std::clamp<std::int64_t>(100 - kept, 0, 100)) + "%";
}

TBatteryParams BatteryRecord(const PowerSupply& battery) {
    TBatteryParams record{};
    std::string product = battery.manufacturer;
    // Manufacturer and model are joined with one space, or either one stands alone when the other
    // is empty.
    if (!battery.modelName.empty()) product += product.empty() ? battery.modelName : " " + battery.modelName;
    // The battery page removes "UnKnown"; a battery that names nothing still has a line.
    record.productName.Set(product.empty() ? "UnKnown" : product);
    record.wearLevel.Set(WearText(battery));
    record.designCapacity = DesignCapacityMilliwattHours(battery);
    record.fullChargeCapacity = FullCapacityMilliwattHours(battery);
    record.identifier.Set(battery.serialNumber);
    return record;
}

BatteryStatus BatteryStatusBlock(const std::vector<PowerSupply>& supplies) {
    BatteryStatus status{};
    const PowerSupply* battery = SystemBattery(supplies);
    bool externalOnline = false;
    bool externalKnown = false;
    // externalOnline becomes true if any line source is online; externalKnown only records that at
    // least one line source exists.
    for (const auto& supply : supplies) {
        if (!IsExternalSource(supply)) continue;
        externalKnown = true;
        externalOnline = externalOnline || supply.online;
    }

    if (battery && battery->status == "Charging") {
        status.powerState.Set("正在充电");
    } else if (externalOnline || !battery ||
               (!externalKnown && (battery->status == "Full" || battery->status == "Not charging"))) {
        // No battery at all (desktops, virtual machines) is mains power, never "on battery"; without
        // a supply that reports the line, a full or held battery means it is plugged in.
        status.powerState.Set("交流电源");
    }
    // Without a battery only the power state is set; the charge and the times keep their zero
    // values.
    if (!battery) return status;

    if (battery->capacity)
        status.chargeLevel = static_cast<std::int32_t>(std::clamp<std::int64_t>(*battery->capacity, 0, 100));

    // The energy pair is used only when both energy_now and power_now exist; otherwise the charge
    // pair is used. The sign of the rate is dropped, so a negative reading still gives a time.
    const bool energy = battery->energyNow.has_value() && battery->powerNow.has_value();
    const std::int64_t now = energy ? *battery->energyNow : battery->chargeNow.value_or(-1);
    const std::int64_t rate = std::abs(energy ? *battery->powerNow : battery->currentNow.value_or(0));
    const std::optional<std::int64_t> full = energy ? battery->energyFull : battery->chargeFull;
    if (battery->status == "Charging") {
        // Time to full is (full − now) ÷ rate. Example: (50,000,000 − 35,000,000) µWh at
        // 20,000,000 µW gives 45 minutes; a level above full gives no time.
        if (full && now >= 0) {
            if (const auto minutes = Minutes(*full - now, rate)) {
                const std::string text = DurationText(*minutes);
                status.timeToFull.Set(text);
                // While charging the status line shows the remaining-time text after "正在充电: ".
                status.remainingTime.Set(text);
            }
        }
    } else if (battery->status == "Discharging" && !externalOnline) {
        // A remaining time on battery is given only while discharging with no line source online.
        if (const auto minutes = Minutes(now, rate)) status.remainingTime.Set(DurationText(*minutes));
    }
    return status;
}

std::optional<std::int32_t> BatteryTemperature(const std::vector<PowerSupply>& supplies) {
    const PowerSupply* battery = SystemBattery(supplies);
    if (!battery || !battery->temperatureTenths) return std::nullopt;
    const std::int64_t tenths = *battery->temperatureTenths;
    // Only readings between 0.1 and 99.9 degrees count. Rounding adds five tenths, so 305 becomes
    // 31; SensorSampler turns the missing case into 0.
    if (tenths <= 0 || tenths >= 1000) return std::nullopt;
    return static_cast<std::int32_t>((tenths + 5) / 10);
}

std::string DurationText(std::int64_t minutes) {
    // Negative minutes become 0; 83 splits into 1 hour and a rest of 23.
    if (minutes < 0) minutes = 0;
    const std::int64_t hours = minutes / 60;
    const std::int64_t rest = minutes % 60;
    if (hours == 0) return std::to_string(rest) + " 分钟";
    return std::to_string(hours) + " 小时 " + std::to_string(rest) + " 分钟";
}

}  // namespace tessel::probe
