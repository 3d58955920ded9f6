/*
 * Turns the shared monitor block into the tray icon's face, caption and tooltip. Each face is
 * worked out from the one before it, so a reading that is missing keeps what was already shown.
 */
#include "BandFace.h"

#include <algorithm>

#include "core/GlobalDataLayout.h"

namespace tessel::companion {

namespace L = GlobalDataLayout;

BandFace NextBandFace(const BandFace& previous, const GlobalDataView* block) {
    // A main window handle of zero or less means the program withdrew its window, so the face goes
    // back to "--" with no unit.
    if (!block || block->Int(L::kMainWindow) <= 0) return {};
    const auto reading = ReadingOf(BarInputsOf(*block));
    if (!reading) return previous;
    BandFace face;
    face.number = std::to_string(reading->value);
    face.unit = reading->unit;
    face.fill = reading->fill;
    return face;
}

std::string BandCaptionOf(const BandFace& face) {
    if (face.number == kBandNoValue) return "Kestrix7";
    const char* colour = face.fill == BarFill::Red ? "红" : face.fill == BarFill::Blue ? "蓝" : "绿";
    return "Kestrix7: " + face.Text() + " " + colour;
}

std::string BandTooltip(const GlobalDataView* block) {
    std::string text = block ? block->Text(L::kTrayText) : std::string();
    if (text.empty()) return std::string(kBarStartUnit);
    // The program separates the lines with "\r", which a tooltip here does not break at.
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

}  // namespace tessel::companion
