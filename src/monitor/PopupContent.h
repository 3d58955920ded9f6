#pragma once
// What a pop-up window says and how it moves: titles, value lines, the smart-cooling link, the
// refresh rule and the slide-in steps. The window class in the GUI layer shows these.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/NotificationPlanner.h"
#include "monitor/TemperatureWarnings.h"

namespace tessel {

/// Window colours (0x00BBGGRR).
inline constexpr std::uint32_t kPopupValueColour = 255;
inline constexpr std::uint32_t kPopupLinkColour = 16711680;

inline constexpr int kPopupWidth = 300;
inline constexpr int kWarningPopupHeight = 130;
inline constexpr int kMemoryPopupHeight = 60;
/// The memory report hides itself after this long.
inline constexpr int kMemoryPopupHideMilliseconds = 5000;
/// The slide-in: one step of this many pixels per tick.
inline constexpr int kSlideStepPixels = 10;
inline constexpr int kSlideTickMilliseconds = 10;

inline constexpr std::string_view kOptOutLinkText = "以后不再提示";
inline constexpr std::string_view kSuggestionHeading = "建议：";
inline constexpr std::string_view kSuggestionText = "立即求助专业人员检查并清理CPU散热风扇或者散热片。";
inline constexpr std::string_view kCleaningLinkText = "[清灰活动专场]人工清灰只要19.9";
/// The cleaning link's usage event and page.
inline constexpr std::string_view kCleaningUsageEvent = "p_bang4";
inline constexpr std::string_view kCleaningPagePath = "/huodong/qinghui/";
inline constexpr std::string_view kCleaningPageQuery = "fromvisit=link2";

/// The window's height for its style (a plain pop-up is as high as a warning).
int PopupHeightOf(PopupStyle style);
/// "POPUP_WARNING_BACKGROUND" for warnings, "POPUP_MEMDEFRAG_BACKGROUND" otherwise.
std::string_view PopupBackgroundOf(PopupStyle style);

/// "Tessel提醒你 - CPU温度过高！" … for windows 0–3; for window 4 "Tessel提醒你 - 内存优化完毕！"
/// when the optimisation freed memory, else "Tessel提醒你 - 内存未能优化！".
std::string PopupTitle(int window, bool memoryFreed = true);
/// The value line when the pop-up is shown ("当前的CPU温度是 %d ℃ ！") and after a refresh
/// ("当前的CPU温度是 %d 摄氏度！"); empty for window 4.
std::string PopupValueLine(int window, std::int32_t value, bool refreshed);

/// The smart-cooling link of a temperature pop-up.
struct SmartCoolingLink {
    bool visible = false;
    bool enabled = false;
    std::string text;
    bool operator==(const SmartCoolingLink&) const = default;
};
/// Shown for the CPU, graphics and board pop-ups on OS version 6 or later: "启用智能降温" while power
/// saving is off, "智能降温已启用" (disabled) while it is on. Hidden on the disk and memory pop-ups.
SmartCoolingLink SmartCoolingLinkOf(int window, int osMajorVersion, bool powerSavingOn);

/// A refreshed warning hides (and frees its slot) once the value is below the threshold; at the
/// threshold it stays.
bool WarningStaysAfterRefresh(std::int32_t value, std::int32_t threshold);

/// The next top of a sliding pop-up: 10 pixels up, never past the target. Nothing once there.
std::optional<int> NextSlideTop(int currentTop, int targetTop);

}  // namespace tessel
