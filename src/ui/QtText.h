#pragma once
// The one way UTF-8 texts of the logic layers become Qt texts, and Windows text colours reach a label.
#include <cstdint>
#include <string_view>

#include <QLabel>
#include <QPalette>
#include <QString>

#include "ui/WindowsColour.h"

namespace tessel {

inline QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline void SetColour(QLabel* label, std::uint32_t windowsColour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, FromWindowsColour(windowsColour));
    label->setPalette(palette);
}

}  // namespace tessel
