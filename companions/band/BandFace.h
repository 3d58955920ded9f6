#pragma once
// What the band server's tray icon shows: the chosen sensor's value and unit, coloured as the
// taskbar sensor bar colours its fill, and the program's tray text as its tooltip.
#include <string>
#include <string_view>

#include "monitor/TGlobalData.h"
#include "monitor/TaskbarBar.h"

namespace tessel::companion {

/// The icon's text before any value, and while the program is not running.
inline constexpr std::string_view kBandNoValue = "--";

struct BandFace {
    std::string number = std::string(kBandNoValue);  ///< "80", or "--" before any value
    std::string unit;                                ///< "℃" or "%"; "" before any value
    BarFill fill = BarFill::Green;
    /// The text on the icon: BarText of the value and unit, or "--".
    std::string Text() const { return number + unit; }
    bool operator==(const BandFace&) const = default;
};

/// The face after reading `block` (null: no block): the chosen sensor's reading (ReadingOf);
/// `previous` while that value is not available, as the bar keeps its value; the starting face
/// without a block or once the program withdrew its main window (its values are gone).
BandFace NextBandFace(const BandFace& previous, const GlobalDataView* block);

/// The band window's caption, so other programs can read what the icon shows: "Kestrix7" before
/// any value, else "Kestrix7: " with the text and the fill's colour ("80℃ 红").
std::string BandCaptionOf(const BandFace& face);

/// The icon's tooltip: the block's tray text, one line per "\r"; "Tessel" when there is none.
std::string BandTooltip(const GlobalDataView* block);

}  // namespace tessel::companion
