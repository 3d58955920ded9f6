#pragma once
// The icons of the program's message windows, by the names of the skin's pictures. Until the skin
// exists the style's standard message icons stand in for them.
#include <string_view>

#include <QPixmap>
#include <QString>

namespace tessel {

inline constexpr std::string_view kIconExclamation = "ICON_EXCLAMATION_60";
inline constexpr std::string_view kIconQuestion = "ICON_QUESTION_60";
inline constexpr std::string_view kDriverIconWarning = "drv_icon_warn";
inline constexpr std::string_view kDriverIconError = "drv_icon_error";
inline constexpr std::string_view kDriverIconInformation = "drv_icon_infomation";

/// The picture named `resource`, `size` pixels square.
QPixmap MessageIconPixmap(std::string_view resource, int size);

/// Message texts break lines with "\r" (or "\r\n"); labels want "\n".
QString MessageText(std::string_view utf8);

}  // namespace tessel
