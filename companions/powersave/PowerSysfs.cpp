/*
 * Reads and writes sysfs text files by paths relative to one root, either the live "/" or a
 * fixture tree. Reads keep only the first line, trimmed, and numbers must parse whole. Writes send
 * one line in one call. The listing helpers walk a folder in sorted order and keep only the
 * entries whose files read and parse. Every failure comes back as nothing, false or an empty list,
 * never as an exception.
 */
#include "PowerSysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/UniqueFd.h"

namespace tessel::powersave {
namespace {

// Removes spaces, tabs, CR and LF at both ends, so "  performance\n" becomes "performance". A line
// of blanks only becomes empty.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Accepts only a whole decimal number. "-1", "12 W" and an empty text give nothing, and a value
// beyond 64 bits fails as out of range.
std::optional<std::uint64_t> ParseUnsigned(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> PowerSysfs::Read(const std::string& relative) const {
    std::ifstream file(m_root / relative);
    if (!file) return std::nullopt;
    std::string line;
    // An empty file sets eof without giving a line, so it still reads as an empty string. Only a
    // stream error without eof gives nothing.
    if (!std::getline(file, line) && !file.eof()) return std::nullopt;
    return Trim(line);
}

std::vector<std::string> PowerSysfs::Words(const std::string& relative) const {
    std::vector<std::string> words;
    const auto text = Read(relative);
    if (!text) return words;
    std::istringstream stream(*text);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

bool PowerSysfs::Write(const std::string& relative, const std::string& value) const {
    // sysfs ignores O_TRUNC; a fixture's plain file needs it.
    platform::UniqueFd fd(::open((m_root / relative).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) return false;
    const std::string line = value + "\n";
    // A short write counts as a failure; the rest of the line is not sent again.
    const ssize_t written = ::write(fd.Get(), line.data(), line.size());
    return written == static_cast<ssize_t>(line.size());
}

bool PowerSysfs::Exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::exists(m_root / relative, error);
}

std::vector<std::string> PowerSysfs::Entries(const std::string& relative) const {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields no names. An error partway through stops the walk and
    // keeps the names read so far.
    for (std::filesystem::directory_iterator it(m_root / relative, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // Sorted so that repeated calls list domains, policies and devices in the same order. The
    // saving-rate model pairs the counters of two readings by position.
    std::sort(names.begin(), names.end());
    return names;
}

std::string PowerSysfs::PolicyFile(const std::string& policy, const char* file) {
    return std::string(kCpufreqFolder) + "/" + policy + "/" + file;
}

std::string PowerSysfs::BacklightFile(const std::string& device, const char* file) {
    return std::string(kBacklightFolder) + "/" + device + "/" + file;
}

std::vector<std::string> PowerSysfs::CpuPolicies() const {
    std::vector<std::string> policies;
    for (auto& name : Entries(kCpufreqFolder)) {
        if (name.rfind("policy", 0) == 0 && Exists(PolicyFile(name, "scaling_governor"))) policies.push_back(name);
    }
    return policies;
}

std::vector<std::string> PowerSysfs::Backlights() const {
    std::vector<std::string> devices;
    for (auto& name : Entries(kBacklightFolder)) {
        const auto maximum = ParseUnsigned(Read(BacklightFile(name, "max_brightness")));
        if (maximum && *maximum > 0 && ParseUnsigned(Read(BacklightFile(name, "brightness")))) devices.push_back(name);
    }
    return devices;
}

std::vector<EnergyCounter> PowerSysfs::EnergyCounters() const {
    std::vector<EnergyCounter> counters;
    for (auto& name : Entries(kPowercapFolder)) {
        // "intel-rapl:0" is a package; "intel-rapl:0:1" is a part of it, already counted there.
        const auto colon = name.find(':');
        // Keeps names with exactly one colon: "intel-rapl:0" stays, while "intel-rapl:0:1" and a
        // name with no colon are skipped.
        if (colon == std::string::npos || name.find(':', colon + 1) != std::string::npos) continue;
        const std::string folder = std::string(kPowercapFolder) + "/" + name + "/";
        const auto energy = ParseUnsigned(Read(folder + "energy_uj"));
        if (!energy) continue;
        const auto range = ParseUnsigned(Read(folder + "max_energy_range_uj"));
        // A missing max_energy_range_uj is kept as 0. With that range, the saving-rate model adds
        // nothing for this domain over an interval in which its counter went down.
        counters.push_back({name, *energy, range.value_or(0)});
    }
    return counters;
}

std::optional<double> PowerSysfs::BatteryWatts() const {
    for (auto& name : Entries(kPowerSupplyFolder)) {
        const std::string folder = std::string(kPowerSupplyFolder) + "/" + name + "/";
        if (Read(folder + "type") != "Battery" || Read(folder + "status") != "Discharging") continue;
        if (const auto power = ParseUnsigned(Read(folder + "power_now")); power && *power > 0) {
            // power_now is in microwatts, so 12500000 gives 12.5 W.
            return static_cast<double>(*power) / 1e6;
        }
        const auto current = ParseUnsigned(Read(folder + "current_now"));
        const auto voltage = ParseUnsigned(Read(folder + "voltage_now"));
        // current_now is in microamps and voltage_now in microvolts, so 1500000 and 11400000 give
        // 1.5 A × 11.4 V = 17.1 W. A battery with neither reading falls through to the next
        // supply.
        if (current && voltage && *current > 0) {
            return static_cast<double>(*current) / 1e6 * static_cast<double>(*voltage) / 1e6;
        }
    }
    return std::nullopt;
}

}  // namespace tessel::powersave
