#pragma once
// Paints a vendor mark: a rounded rectangle in a colour of the key, the name in white block capitals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::vendor {

inline constexpr int kMarkWidth = 96;
inline constexpr int kMarkHeight = 40;

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

/// An image as rows of red, green, blue and alpha bytes (not premultiplied), top row first.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

/// A colour worked out from the key alone, dark enough for white text. It follows no brand's colours.
Rgb MarkColour(std::string_view key);

/// The mark of one vendor (kMarkWidth x kMarkHeight). Returns an empty image and sets `error` when
/// the name holds a character the mark font lacks.
RgbaImage PaintMark(std::string_view key, std::string_view name, std::string& error);

}  // namespace tessel::vendor
