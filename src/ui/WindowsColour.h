#pragma once
// Colours given as integers are Windows colours, 0x00BBGGRR: this is the one conversion.
#include <cstdint>

#include <QColor>

namespace tessel {

inline QColor FromWindowsColour(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace tessel
