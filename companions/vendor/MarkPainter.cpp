/*
 * Rasterises a vendor mark. The name becomes 5 x 7 glyphs scaled to fit, then each pixel is
 * sampled 16 times against three shapes: an outer rounded rectangle, an inner one inset by the
 * border width, and the letter shapes. The share of samples inside each shape blends border, fill
 * and white, and the outer share becomes alpha. MarkColour derives the fill from an FNV-1a hash of
 * the key, so one key always gets one colour; the border is that fill mixed 35 percent toward
 * black.
 */
#include "MarkPainter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "MarkFont.h"

namespace tessel::vendor {
namespace {

// Each pixel is sampled on a 4 x 4 grid, which smooths the corners and scaled letters.
constexpr int kSamples = 4;
constexpr double kCornerRadius = 8.0;
constexpr double kBorderWidth = 1.5;
constexpr double kTextMargin = 8.0;  // on each side
// One blank column between letters, so n glyphs span 6n - 1 units.
constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Whether (x, y) lies inside the rectangle [left, right] x [top, bottom] with rounded corners.
bool InsideRoundedRect(double x, double y, double left, double top, double right, double bottom, double radius) {
    // A point outside the bounding box fails at once. Inside it, the point is clamped to the
    // rectangle shrunk by the radius, and only points in the corner regions can lie further than
    // the radius from that.
    if (x < left || x > right || y < top || y > bottom) return false;
    const double nearestX = std::clamp(x, left + radius, right - radius);
    const double nearestY = std::clamp(y, top + radius, bottom - radius);
    const double dx = x - nearestX;
    const double dy = y - nearestY;
    return dx * dx + dy * dy <= radius * radius;
}

std::uint8_t Mix(std::uint8_t from, std::uint8_t to, double amount) {
    // Linear blend rounded to nearest: from 0 toward 255 by 0.35 gives lround(89.25) = 89.
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * amount));
}

Rgb Mix(Rgb from, Rgb to, double amount) {
    return {Mix(from.red, to.red, amount), Mix(from.green, to.green, amount), Mix(from.blue, to.blue, amount)};
}

Rgb FromHsv(double hue, double saturation, double value) {
    const double chroma = value * saturation;
    // Six 60-degree sectors. A hue of 150 gives sector 2.5, handled as case 2 with green at full
    // chroma and blue at half of it.
    const double sector = std::fmod(hue / 60.0, 6.0);
    const double second = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double red = 0;
    double green = 0;
    double blue = 0;
    switch (static_cast<int>(sector)) {
        case 0:
            red = chroma, green = second;
            break;
        case 1:
            red = second, green = chroma;
            break;
        case 2:
            green = chroma, blue = second;
            break;
        case 3:
            green = second, blue = chroma;
            break;
        case 4:
            red = second, blue = chroma;
            break;
        // Sector 5, hues from 300 up to 360, falls here.
        default:
            red = chroma, blue = second;
            break;
    }
    // Adding value minus chroma lifts all three channels so that the largest equals value.
    const double offset = value - chroma;
    auto toByte = [](double channel) { return static_cast<std::uint8_t>(std::lround(channel * 255.0)); };
    return {toByte(red + offset), toByte(green + offset), toByte(blue + offset)};
}

// The name laid out in font units: one glyph per character.
struct TextLayout {
    std::vector<Glyph> glyphs;
    double scale = 1.0;
    double left = 0.0;
    double top = 0.0;
};

bool InsideText(const TextLayout& text, double x, double y) {
    // Converts the sample point to font units; each character occupies six units, the last being
    // the gap.
    const double unitX = (x - text.left) / text.scale;
    const double unitY = (y - text.top) / text.scale;
    if (unitX < 0 || unitY < 0 || unitY >= kGlyphHeight) return false;
    const auto glyphIndex = static_cast<std::size_t>(unitX / kGlyphAdvance);
    if (glyphIndex >= text.glyphs.size()) return false;
    // For unitX 13.4 the glyph is 2 and the column 1. Column 5 is the gap between letters and
    // never inked.
    const int column = static_cast<int>(unitX) - static_cast<int>(glyphIndex) * kGlyphAdvance;
    if (column >= kGlyphWidth) return false;
    const int row = static_cast<int>(unitY);
    // Bit 4 is the leftmost column, so column c is tested at bit 4 - c.
    return (text.glyphs[glyphIndex][static_cast<std::size_t>(row)] >> (kGlyphWidth - 1 - column) & 1) != 0;
}

}  // namespace

Rgb MarkColour(std::string_view key) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // Hue takes the whole hash modulo 360. Value uses the bits from 16 up to give 0.50 to 0.61,
    // keeping the fill dark enough for white letters.
    const double hue = hash % 360;
    const double value = 0.50 + static_cast<double>((hash >> 16) % 12) / 100.0;
    return FromHsv(hue, 0.62, value);
}

RgbaImage PaintMark(std::string_view key, std::string_view name, std::string& error) {
    TextLayout text;
    // Every character needs a glyph; the font has upper-case letters but no lower-case ones, so
    // mark names are written in capitals.
    for (char c : name) {
        const std::optional<Glyph> glyph = FindGlyph(c);
        if (!glyph) {
            error = "the mark font has no glyph for '" + std::string(1, c) + "' in \"" + std::string(name) + "\"";
            return {};
        }
        text.glyphs.push_back(*glyph);
    }
    if (text.glyphs.empty()) {
        error = "the mark of \"" + std::string(key) + "\" has no name";
        return {};
    }

    // Short names are set at whole-pixel sizes, which keeps them crisp; long ones are shrunk to fit.
    const double units = static_cast<double>(text.glyphs.size()) * kGlyphAdvance - 1;
    // Room is 96 - 16 = 80. INTEL spans 29 units: 87 exceeds 80 but 58 fits, so it gets scale 2.
    // SAMSUNG spans 41 units and gets 80 / 41, about 1.95.
    const double room = kMarkWidth - 2 * kTextMargin;
    if (units * 3 <= room) {
        text.scale = 3;
    } else if (units * 2 <= room) {
        text.scale = 2;
    } else {
        text.scale = room / units;
    }
    // Centres the text: for INTEL at scale 2, left = (96 - 58) / 2 = 19 and top = (40 - 14) / 2 =
    // 13.
    text.left = (kMarkWidth - units * text.scale) / 2;
    text.top = (kMarkHeight - kGlyphHeight * text.scale) / 2;
    // Only whole-pixel scales are snapped to the pixel grid so their strokes start on pixel edges;
    // a fractional scale keeps exact centring.
    if (text.scale >= 2) {
        text.left = std::floor(text.left);
        text.top = std::floor(text.top);
    }

    const Rgb fill = MarkColour(key);
    const Rgb border = Mix(fill, Rgb{0, 0, 0}, 0.35);
    const Rgb white{255, 255, 255};
    RgbaImage image{kMarkWidth, kMarkHeight, {}};
    image.pixels.reserve(static_cast<std::size_t>(kMarkWidth) * kMarkHeight * 4);
    // The outer shape is inset half a pixel from each image edge.
    constexpr double kEdge = 0.5;
    for (int y = 0; y < kMarkHeight; ++y) {
        for (int x = 0; x < kMarkWidth; ++x) {
            int outer = 0;
            int inner = 0;
            int letter = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 sub-grid: offsets 0.125, 0.375, 0.625
                    // and 0.875.
                    const double px = x + (sx + 0.5) / kSamples;
                    const double py = y + (sy + 0.5) / kSamples;
                    if (!InsideRoundedRect(px, py, kEdge, kEdge, kMarkWidth - kEdge, kMarkHeight - kEdge,
                                           kCornerRadius)) {
                        continue;
                    }
                    ++outer;
                    // The inner radius shrinks by the border width so the border keeps an even
                    // thickness round the corners.
                    const double inset = kEdge + kBorderWidth;
                    if (InsideRoundedRect(px, py, inset, inset, kMarkWidth - inset, kMarkHeight - inset,
                                          kCornerRadius - kBorderWidth)) {
                        ++inner;
                    }
                    // Letter samples are counted only among samples inside the outer shape, since
                    // the others were skipped above.
                    if (InsideText(text, px, py)) ++letter;
                }
            }
            // Colours are averaged over the samples inside the shape; alpha is the share inside.
            Rgb colour = fill;
            // A pixel with no sample in the shape keeps the fill colour but gets alpha 0.
            if (outer > 0) {
                // The colour first blends from border toward fill by the inner share, then toward
                // white by the letter share; both shares are relative to samples inside the outer
                // shape.
                colour = Mix(border, fill, static_cast<double>(inner) / outer);
                colour = Mix(colour, white, static_cast<double>(letter) / outer);
            }
            image.pixels.push_back(colour.red);
            image.pixels.push_back(colour.green);
            image.pixels.push_back(colour.blue);
            // Alpha is the outer count out of 16 scaled to 255: 8 samples inside give 8 * 255 / 16
            // = 127.
            image.pixels.push_back(static_cast<std::uint8_t>(outer * 255 / (kSamples * kSamples)));
        }
    }
    return image;
}

}  // namespace tessel::vendor
