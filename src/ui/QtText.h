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

/// The label's text colour; nothing is done when it already has it (a new palette makes Qt polish
/// and repaint the label, which a live value refreshed every few seconds should not cost).
inline void SetColour(QLabel* label, std::uint32_t windowsColour) {
    const QColor colour = FromWindowsColour(windowsColour);
    if (label->palette().color(QPalette::WindowText) == colour) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace tessel
