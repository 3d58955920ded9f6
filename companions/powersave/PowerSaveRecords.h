#pragma once
// The blocks the program hands to the engine and reads back, and the codes of GetInfo and SetInfo.
#include <cstdint>
#include <type_traits>

namespace tessel::powersave {

// Five signed 32-bit integers in the program's order.
struct PowerSaveState {
    std::int32_t standbySeconds;     // -2 system default, 0 never
    std::int32_t lowerBrightness;    // -2 lower the display brightness, -1 leave it
    std::int32_t wallpaper;          // 1 power-saving wallpaper on
    std::int32_t screenSaver;        // 1 screen saver disabled by power saving
    std::int32_t displayOffSeconds;  // -2 system default, 0 never
};
static_assert(sizeof(PowerSaveState) == 20 && std::is_standard_layout_v<PowerSaveState>);

// Output of GetInfo 3; the 32 leading bytes are ours and unread by the program.
struct PowerSaveLevels {
    std::uint32_t capabilities;  // Capability bits of the machine, for diagnostics
    float measuredWatts;         // the draw the rate was estimated from, 0 when nothing measures it
    std::uint8_t reserved[24];
    std::int32_t performanceLevel;  // 0..100
    std::int32_t consumptionLevel;  // 0..100
    float savingRate;               // kWh per second
};
static_assert(sizeof(PowerSaveLevels) == 44 && std::is_standard_layout_v<PowerSaveLevels>);

// What the machine lets this engine do, as reported by GetInfo kGetCapabilities.
enum Capability : std::uint32_t {
    kCapabilityPowerProfiles = 1u << 0,    // power-profiles-daemon answers on the system bus
    kCapabilityPlatformProfile = 1u << 1,  // /sys/firmware/acpi/platform_profile
    kCapabilityCpuFrequency = 1u << 2,     // cpufreq policies with writable governors or EPP
    kCapabilityBacklight = 1u << 3,        // a backlight with a non-zero maximum
    kCapabilityEnergyMeter = 1u << 4,      // RAPL energy counters or a battery's power draw
    kCapabilityOtherSaver = 1u << 31,      // another power saver runs: nothing is changed
};

enum GetInfoCode : std::int32_t {
    kGetLevels = 3,          // in: two ints (scheme, 1 on mains); out: PowerSaveLevels
    kGetSettings = 5,        // out: PowerSaveState
    kGetCapabilities = 100,  // out: uint32 Capability bits (our own code; the program never asks)
};

enum SetInfoCode : std::int32_t {
    kStartScheme = 0,    // in: int scheme
    kStop = 1,           //
    kEnterAwayMode = 5,  // in: int32 window handle of the page
    kPowerEvent = 6,     // in: four ints (message, wParam, lParam, result)
    kLeaveAwayMode = 7,  //
    kSetCooling = 8,     // in: two ints (scheme, 1 cooling)
    kApplySettings = 9,  // in: PowerSaveState
};

// Schemes as the program numbers them.
enum Scheme : std::int32_t { kSchemeNone = 0, kSchemeSmartCooling = 1, kSchemeFullSaving = 2 };

}  // namespace tessel::powersave
