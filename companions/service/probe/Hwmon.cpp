/*
 * Reads the hwmon chips and thermal zones below a SysRoot into plain lists, then picks from those
 * lists the one reading that stands for each part. ReadHwmonChips and ReadThermalZones do all the
 * file access. The Select functions only walk the vectors they are given, so a caller reads once
 * and may select many times. Temperatures stay in millidegrees until a Select function passes them
 * through Celsius, which also throws out unconnected sensors. Each Select function tries its
 * sources in a fixed order and returns the first valid value.
 */
#include "probe/Hwmon.h"

#include <algorithm>

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

constexpr std::string_view kHwmonFolder = "/sys/class/hwmon";
constexpr std::string_view kThermalFolder = "/sys/class/thermal";

// "temp3_input" → "temp3" for the kind "temp".
std::optional<std::string> InputStem(std::string_view file, std::string_view kind) {
    if (!StartsWith(file, kind) || !EndsWith(file, "_input")) return std::nullopt;
    // The number sits between the kind and the six-character "_input" suffix. "temp3_input" gives
    // "3". "temp_input" gives an empty number, and "temperature_input" gives "erature"; both are
    // rejected below.
    const std::string_view number = file.substr(kind.size(), file.size() - kind.size() - 6);
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::string(file.substr(0, file.size() - 6));
}

// Temperatures outside this range are sensors that are not connected (−128, 127, 255 °C ...).
std::optional<std::int32_t> Celsius(std::int64_t milliCelsius) {
    // Rounds to the nearest degree: 45499 becomes 44999 / 1000 = 44, and 45500 becomes 46. Zero or
    // negative readings give nothing, and so do readings of 125000 and above.
    if (milliCelsius <= 0 || milliCelsius >= 125000) return std::nullopt;
    return static_cast<std::int32_t>((milliCelsius + 500) / 1000);
}

const HwmonSensor* FindLabel(const std::vector<HwmonSensor>& sensors, std::string_view label) {
    for (const auto& sensor : sensors) {
        if (EqualsNoCase(sensor.label, label)) return &sensor;
    }
    return nullptr;
}

// Skips sensors whose reading fails Celsius, so a dead temp1 does not hide a live temp2.
std::optional<std::int32_t> FirstValid(const std::vector<HwmonSensor>& sensors) {
    for (const auto& sensor : sensors) {
        if (const auto value = Celsius(sensor.value)) return value;
    }
    return std::nullopt;
}

// Labels are tried in the order given, and the first label that exists and reads in range wins. A
// label that is present but out of range falls through to the next label.
std::optional<std::int32_t> Labelled(const HwmonChip& chip, std::initializer_list<std::string_view> labels) {
    for (const auto label : labels) {
        if (const HwmonSensor* sensor = FindLabel(chip.temperatures, label)) {
            if (const auto value = Celsius(sensor->value)) return value;
        }
    }
    return std::nullopt;
}

// Super-I/O chips (the board's monitoring chip on desktops) under the names their drivers give.
bool IsSuperIo(std::string_view name) {
    // These are matched as prefixes of the driver name, so "nct6798" counts under "nct6".
    static constexpr std::string_view kPrefixes[] = {"nct6", "it8", "w83", "f71", "f81", "asus_ec", "asus-ec", "sch5"};
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [name](std::string_view prefix) { return StartsWith(name, prefix); });
}

}  // namespace

std::vector<HwmonChip> ReadHwmonChips(const SysRoot& root) {
    std::vector<HwmonChip> chips;
    for (const auto& entry : ListDirectory(root, kHwmonFolder)) {
        std::string folder = JoinPath(kHwmonFolder, entry);
        HwmonChip chip;
        // A chip with no readable name, here or in its device folder, is skipped whole by the
        // check below.
        chip.name = ReadAttribute(root, JoinPath(folder, "name"));
        // Drivers of old kernels keep their attributes in the device folder.
        if (chip.name.empty()) {
            folder = JoinPath(folder, "device");
            chip.name = ReadAttribute(root, JoinPath(folder, "name"));
        }
        if (chip.name.empty()) continue;
        // The device is resolved from the hwmon entry itself, not from the fallback folder.
        // SelectDiskTemperature compares it with the main disk's resolved folder.
        chip.device = ResolvePath(root, JoinPath(JoinPath(kHwmonFolder, entry), "device"));
        for (const auto& file : ListDirectory(root, folder)) {
            for (const std::string_view kind : {"temp", "fan"}) {
                const auto stem = InputStem(file, kind);
                if (!stem) continue;
                const auto value = ReadNumber(root, JoinPath(folder, file));
                if (!value) continue;
                // The label comes from the "_label" file beside the input. When that is missing or
                // empty, the stem stands in, so every sensor has a label.
                HwmonSensor sensor{ReadAttribute(root, JoinPath(folder, *stem + "_label")), *value};
                if (sensor.label.empty()) sensor.label = *stem;
                (kind == "temp" ? chip.temperatures : chip.fans).push_back(std::move(sensor));
            }
        }
        chips.push_back(std::move(chip));
    }
    return chips;
}

std::vector<ThermalZone> ReadThermalZones(const SysRoot& root) {
    std::vector<ThermalZone> zones;
    for (const auto& entry : ListDirectory(root, kThermalFolder)) {
        // Only "thermal_zone" entries are read; other entries of the folder, such as cooling
        // devices, are skipped.
        if (!StartsWith(entry, "thermal_zone")) continue;
        const std::string folder = JoinPath(kThermalFolder, entry);
        const auto temperature = ReadNumber(root, JoinPath(folder, "temp"));
        // A zone whose temperature cannot be read is left out; its type may still be empty.
        if (!temperature) continue;
        zones.push_back({ReadAttribute(root, JoinPath(folder, "type")), *temperature});
    }
    return zones;
}

std::optional<std::int32_t> SelectCpuTemperature(const std::vector<HwmonChip>& chips,
                                                 const std::vector<ThermalZone>& zones) {
    // All coretemp chips are searched before any k10temp or zenpower chip, and all chips before
    // any thermal zone. The hwmon numbering therefore never decides between kinds.
    for (const auto& chip : chips) {
        if (chip.name == "coretemp") {
            if (const auto value = Labelled(chip, {"Package id 0"})) return value;
            // When "Package id 0" is missing or out of range, any valid sensor of the same chip is
            // taken. A chip with no valid sensor lets the search go on to the next chip.
            if (const auto value = FirstValid(chip.temperatures)) return value;
        }
    }
    for (const auto& chip : chips) {
        if (chip.name == "k10temp" || chip.name == "zenpower") {
            if (const auto value = Labelled(chip, {"Tdie", "Tctl"})) return value;
            if (const auto value = FirstValid(chip.temperatures)) return value;
        }
    }
    for (const auto& zone : zones) {
        if (zone.type == "x86_pkg_temp") {
            if (const auto value = Celsius(zone.milliCelsius)) return value;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> SelectGraphicsTemperature(const std::vector<HwmonChip>& chips) {
    // Unlike the processor search, this is one pass: the first graphics chip in list order wins,
    // whichever driver it has.
    for (const auto& chip : chips) {
        if (chip.name == "amdgpu") {
            if (const auto value = Labelled(chip, {"edge"})) return value;
            if (const auto value = FirstValid(chip.temperatures)) return value;
        }
        if (chip.name == "radeon" || chip.name == "nouveau") {
            if (const auto value = FirstValid(chip.temperatures)) return value;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> SelectDiskTemperature(const std::vector<HwmonChip>& chips, const std::string& diskDevice) {
    // An empty device would match every chip that has no device, so it gives nothing.
    if (diskDevice.empty()) return std::nullopt;
    for (const auto& chip : chips) {
        // The name and the device must both match, so the chip of another NVMe drive has a
        // different device and is skipped.
        if ((chip.name != "nvme" && chip.name != "drivetemp") || chip.device != diskDevice) continue;
        if (const auto value = Labelled(chip, {"Composite"})) return value;
        if (const auto value = FirstValid(chip.temperatures)) return value;
    }
    return std::nullopt;
}

std::optional<std::int32_t> SelectBoardTemperature(const std::vector<HwmonChip>& chips,
                                                   const std::vector<ThermalZone>& zones) {
    for (const auto& chip : chips) {
        // There is no FirstValid fallback here: a Super-I/O chip without one of these labels gives
        // nothing.
        if (!IsSuperIo(chip.name)) continue;
        if (const auto value = Labelled(chip, {"SYSTIN", "Motherboard", "MB Temp", "System"})) return value;
    }
    for (const auto& zone : zones) {
        // The acpitz zone is used only when no Super-I/O chip has a labelled board sensor.
        if (zone.type == "acpitz") {
            if (const auto value = Celsius(zone.milliCelsius)) return value;
        }
    }
    return std::nullopt;
}

std::int32_t SelectCpuFan(const std::vector<HwmonChip>& chips) {
    // Clamps to the range 0 to 1000000, so a negative or huge reading fits an int32.
    const auto rpm = [](std::int64_t value) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 1000000));
    };
    for (const auto& chip : chips) {
        for (const auto& fan : chip.fans) {
            // First pass: a fan whose label mentions "cpu" or "processor", in any case, is taken
            // even when it reads 0.
            if (ContainsNoCase(fan.label, "cpu") || ContainsNoCase(fan.label, "processor")) return rpm(fan.value);
        }
    }
    for (const auto& chip : chips) {
        for (const auto& fan : chip.fans) {
            // Second pass: the first fan that is turning, on any chip.
            if (fan.value > 0) return rpm(fan.value);
        }
    }
    for (const auto& chip : chips) {
        // Third pass: the first fan of a chip that is not Super-I/O, even at 0 RPM. A board whose
        // only fans are stopped Super-I/O fans with other labels gives −1.
        if (!IsSuperIo(chip.name) && !chip.fans.empty()) return rpm(chip.fans.front().value);
    }
    // −1 means no fan sensor was chosen at all, which is distinct from 0 RPM for a fan standing
    // still.
    return -1;
}

}  // namespace tessel::probe
