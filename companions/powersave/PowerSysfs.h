#pragma once
// The power controls and meters of sysfs, read and written under a root laid out like "/" (the
// real root in the program, a copied fixture tree in tests).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessel::powersave {

// One RAPL domain counter: microjoules, wrapping at `rangeMicrojoules`.
struct EnergyCounter {
    std::string domain;
    std::uint64_t microjoules = 0;
    std::uint64_t rangeMicrojoules = 0;
};

class PowerSysfs {
public:
    explicit PowerSysfs(std::filesystem::path root) : m_root(std::move(root)) {}

    const std::filesystem::path& Root() const { return m_root; }

    // The first line of a file below the root with surrounding blanks removed; nothing when it
    // cannot be read.
    std::optional<std::string> Read(const std::string& relative) const;
    // The blank-separated words of a file ("available" lists); empty when unreadable.
    std::vector<std::string> Words(const std::string& relative) const;
    // Writes `value` and a newline; false (errno kept) when the kernel or the file refuses it.
    bool Write(const std::string& relative, const std::string& value) const;
    bool Exists(const std::string& relative) const;

    // Names of the cpufreq policies ("policy0", ...), sorted.
    std::vector<std::string> CpuPolicies() const;
    // Names of the backlights with a readable, non-zero maximum, sorted.
    std::vector<std::string> Backlights() const;
    // The top-level RAPL domains (packages and platform), sorted by domain.
    std::vector<EnergyCounter> EnergyCounters() const;
    // The draw of a discharging battery in watts (power_now, or current_now x voltage_now);
    // nothing when no battery discharges.
    std::optional<double> BatteryWatts() const;

    static std::string PolicyFile(const std::string& policy, const char* file);
    static std::string BacklightFile(const std::string& device, const char* file);

private:
    std::vector<std::string> Entries(const std::string& relative) const;
    std::filesystem::path m_root;
};

inline constexpr const char* kPlatformProfile = "sys/firmware/acpi/platform_profile";
inline constexpr const char* kPlatformProfileChoices = "sys/firmware/acpi/platform_profile_choices";
inline constexpr const char* kCpufreqFolder = "sys/devices/system/cpu/cpufreq";
inline constexpr const char* kBacklightFolder = "sys/class/backlight";
inline constexpr const char* kPowercapFolder = "sys/class/powercap";
inline constexpr const char* kPowerSupplyFolder = "sys/class/power_supply";

}  // namespace tessel::powersave
