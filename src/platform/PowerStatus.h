#pragma once
/// The power source and battery, the facts GetSystemPowerStatus gives, from
/// /sys/class/power_supply.
///
/// Supplies of type "Mains" say whether the AC line is online; supplies of type "Battery" give
/// charge and drain. Supplies with scope "Device" (a wireless mouse's battery) are not the
/// machine's and are left out. A machine with neither a Mains nor a Battery supply (a desktop, a
/// virtual machine) is on mains power with no system battery, never "on battery". Without a Mains
/// supply that reports, the batteries' status decides: discharging means offline.
#include <cstdint>
#include <filesystem>

namespace tessel::platform {

enum class AcLineStatus : std::uint8_t { Offline = 0, Online = 1, Unknown = 255 };

/// Bits of PowerStatus::batteryFlag, with the values Windows gives them.
namespace battery_flag {
inline constexpr std::uint8_t kHigh = 1;      ///< more than 66 percent
inline constexpr std::uint8_t kLow = 2;       ///< less than 33 percent
inline constexpr std::uint8_t kCritical = 4;  ///< less than 5 percent (kLow is set too)
inline constexpr std::uint8_t kCharging = 8;
inline constexpr std::uint8_t kNoBattery = 128;
inline constexpr std::uint8_t kUnknown = 255;
}  // namespace battery_flag

inline constexpr std::uint8_t kUnknownBatteryPercent = 255;

struct PowerStatus {
    AcLineStatus acLine = AcLineStatus::Unknown;
    std::uint8_t batteryFlag = battery_flag::kUnknown;
    std::uint8_t batteryPercent = kUnknownBatteryPercent;  ///< 0..100, or 255 unknown
    /// Seconds left on battery, −1 unknown: known only while discharging off the AC line, from
    /// energy_now ÷ power_now or charge_now ÷ current_now.
    std::int32_t batteryLifeSeconds = -1;
    /// Seconds a full battery lasts at the present drain, −1 unknown.
    std::int32_t batteryFullLifeSeconds = -1;
    bool charging = false;
};

/// Reads <sysRoot>/class/power_supply ("/sys" in production). Batteries together count as one:
/// the percent comes from the summed energy (or charge) counters when every battery has them,
/// else from the mean of their "capacity" files.
PowerStatus ReadPowerStatus(const std::filesystem::path& sysRoot = "/sys");

}  // namespace tessel::platform
