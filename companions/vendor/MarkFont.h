#pragma once
// A plain 5 x 7 block-capital font for the vendor marks, drawn by this program's own hand.
#include <array>
#include <optional>

namespace tessel::vendor {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

/// Rows top to bottom; bit 4 of a row is the leftmost column.
using Glyph = std::array<unsigned char, kGlyphHeight>;

/// The glyph of an upper-case letter, a digit, '-', '.' or ' '; nothing for any other character.
std::optional<Glyph> FindGlyph(char c);

}  // namespace tessel::vendor
