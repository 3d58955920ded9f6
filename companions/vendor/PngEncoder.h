#pragma once
// Encodes an RGBA image as PNG (8 bits per channel, no interlacing), byte for byte the same on
// every build of the same image.
#include <cstdint>
#include <vector>

#include "MarkPainter.h"

namespace tessel::vendor {

/// The PNG file of `image`; empty when compression fails.
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);

}  // namespace tessel::vendor
