#pragma once
// The rules of the power-save page as plain data: slider positions, the lit blocks of a bar, the
// totals' texts, the setting labels, and the kinds of the confirmation dialog.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "powersave/PowerSaveRecords.h"
#include "settings/SettingIndex.h"

namespace tessel {

/// Slider positions, top to bottom.
inline constexpr int kPositionFullSaving = 0;
inline constexpr int kPositionSmartCooling = 1;
inline constexpr int kPositionOff = 2;

/// The slider's position for the status: 3 − scheme − 1 while on, "关闭" while off.
int SliderPosition(bool on, int scheme);
/// The scheme of a slider position (0 for "关闭").
int SchemeOfPosition(int position);

/// "智能降温" for 1, "全面节能" for 2, "" otherwise.
std::string_view SchemeName(int scheme);

/// Blocks of a bar of six lit for a level of 0..100: 6 × level / 100 rounded half to even.
int LitBlocks(int level);
/// Which of the six blocks show the lit picture: none while power saving is off.
std::array<bool, 6> BarBlocks(int level, bool on);

/// "%.5f度" of the energy saved.
std::string FormatEnergy(double kilowattHours);
/// "%.5f元" of the energy saved at the price per kWh.
std::string FormatMoney(double kilowattHours, double pricePerKilowattHour);

struct SettingLabels {
    std::string wallpaper;
    std::string screenSaver;
    std::string brightness;
    std::string standby;
    std::string displayOff;
    bool operator==(const SettingLabels&) const = default;
};
/// The five labels: from the engine's settings while on, every label's default text while off.
SettingLabels SettingLabelsFor(bool on, const PowerSaveState& settings, bool brightnessSupported);

/// One kind of the confirmation dialog.
struct ConfirmKind {
    std::string_view kind;
    std::string_view headline;
    std::string_view text;
    std::string_view tip;  // empty: the tip line is hidden
    std::string_view okText;
    SettingId notice;  // the flag "以后不再提示" clears
};
/// The kind named `kind` ("ConfirmAwayMode", "ContirmTemp", "ConfirmPerformance",
/// "ConfirmPerformancePhone"); nothing for another name.
std::optional<ConfirmKind> FindConfirmKind(std::string_view kind);

}  // namespace tessel
