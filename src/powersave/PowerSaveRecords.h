#pragma once
// The blocks exchanged with the power-save engine library, its function codes, the schemes and the
// window messages of power saving.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/MessageLoop.h"

namespace tessel {

/// The engine's settings: five signed 32-bit integers in this order.
struct PowerSaveState {
    std::int32_t standbySeconds = -2;     // stand-by idle time: -2 system default, 0 never
    std::int32_t lowerBrightness = -2;    // -2 lower the display brightness, -1 leave it
    std::int32_t wallpaper = 1;           // 1 power-saving wallpaper on
    std::int32_t screenSaver = 1;         // 1 screen saver disabled by power saving
    std::int32_t displayOffSeconds = -2;  // display off after: -2 system default, 0 never
    bool operator==(const PowerSaveState&) const = default;
};
static_assert(sizeof(PowerSaveState) == 20 && std::is_standard_layout_v<PowerSaveState>);

/// What the settings are taken to be when the library is missing or cannot report them.
inline constexpr PowerSaveState kFallbackPowerSaveState{-2, -2, 1, 1, -2};

/// The answer of the levels query: the 32 leading bytes belong to the engine and are not read.
struct PowerSaveLevels {
    std::uint8_t engineBytes[32];
    std::int32_t performanceLevel;  // 0..100
    std::int32_t consumptionLevel;  // 0..100
    float savingRate;               // kWh saved per second
};
static_assert(sizeof(PowerSaveLevels) == 44 && std::is_standard_layout_v<PowerSaveLevels>);
static_assert(offsetof(PowerSaveLevels, performanceLevel) == 32 && offsetof(PowerSaveLevels, savingRate) == 40);

/// Schemes: 0 none, 1 smart cooling ("智能降温"), 2 full saving ("全面节能").
inline constexpr int kSchemeNone = 0;
inline constexpr int kSchemeSmartCooling = 1;
inline constexpr int kSchemeFullSaving = 2;

/// GetInfo codes.
inline constexpr int kGetLevels = 3;    // in: scheme, 1 on mains / 0 on battery; out: PowerSaveLevels
inline constexpr int kGetSettings = 5;  // out: PowerSaveState (also before Init)
/// SetInfo codes.
inline constexpr int kSetStart = 0;          // in: scheme
inline constexpr int kSetStop = 1;           //
inline constexpr int kSetEnterAwayMode = 5;  // in: the page's window handle
inline constexpr int kSetPowerEvent = 6;     // in: message, wParam, lParam, result
inline constexpr int kSetLeaveAwayMode = 7;  //
inline constexpr int kSetCooling = 8;        // in: scheme, 1 cooling / 0 normal
inline constexpr int kSetApplySettings = 9;  // in: PowerSaveState (also before Init)

/// Window messages of power saving.
inline constexpr std::uint32_t kPowerSourceChangedMessage = platform::WM_USER + 0x91;    // thread → page
inline constexpr std::uint32_t kEnergySavedMessage = platform::WM_USER + 0x92;           // thread → page
inline constexpr std::uint32_t kEnterAwayModeMessage = platform::WM_USER + 0x93;         // page → page
inline constexpr std::uint32_t kPowerSettingsChangedMessage = platform::WM_USER + 0x96;  // options → page
inline constexpr std::uint32_t kLeaveAwayModeMessage = platform::WM_USER + 0x7B;         // outside → page
inline constexpr std::uint32_t kStopPowerSaveMessage = platform::WM_USER + 0xA6;         // outside → main window
inline constexpr std::uint32_t kStartSmartCoolingMessage = platform::WM_USER + 0xAD;     // pop-up → main window
inline constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
inline constexpr std::uint64_t PBT_APMPOWERSTATUSCHANGE = 10;
inline constexpr std::uint64_t PBT_APMRESUMEAUTOMATIC = 18;
inline constexpr std::uint64_t PBT_APMRESUMESUSPEND = 7;
inline constexpr std::uint64_t PBT_POWERSETTINGCHANGE = 0x8013;

/// GUID_ACDC_POWER_SOURCE: the power-setting notice of the power source.
inline constexpr std::string_view kPowerSourceSetting = "{5D3E9A59-E9D5-4B00-A6BD-FF34FF516548}";

/// The block of a PBT_POWERSETTINGCHANGE power event: the setting's GUID as text and its value.
class PowerSettingChange final : public platform::MessageParameter {
public:
    PowerSettingChange(std::string guid, std::vector<std::uint8_t> value)
        : setting(std::move(guid)), data(std::move(value)) {}
    std::string setting;
    std::vector<std::uint8_t> data;
};

}  // namespace tessel
