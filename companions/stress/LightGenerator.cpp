// Paints "Light.png", the stress scene's flare: a white-hot core fading through warm yellow into
// a soft halo, crossed by six thin rays, on a transparent ground. Run by the build:
//
//   LightGenerator OUTPUT.png
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <numbers>

#include "PngEncoder.h"

namespace {

constexpr int kSide = 256;

double Clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: LightGenerator OUTPUT.png\n";
        return 2;
    }
    tessel::vendor::RgbaImage image;
    image.width = kSide;
    image.height = kSide;
    image.pixels.resize(static_cast<std::size_t>(kSide) * kSide * 4);
    const double centre = (kSide - 1) / 2.0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double dx = (x - centre) / centre;
            const double dy = (y - centre) / centre;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double angle = std::atan2(dy, dx);
            const double core = std::exp(-r * r * 60.0);
            const double halo = std::exp(-r * r * 6.0) * 0.55;
            // Six rays, sharpest near the core, gone at the edge.
            const double rays = std::pow(std::abs(std::cos(3.0 * angle)), 80.0) * Clamp01(1.0 - r) * 0.7;
            const double edge = Clamp01((1.0 - r) * 4.0);  // nothing reaches the square's border
            const double light = Clamp01((core + halo + rays) * edge);
            const double warmth = Clamp01(r * 2.5);  // white in the middle, yellow further out
            std::uint8_t* pixel =
                &image.pixels[(static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)) * 4];
            pixel[0] = static_cast<std::uint8_t>(std::lround(255.0 * Clamp01(1.0 - 0.05 * warmth)));
            pixel[1] = static_cast<std::uint8_t>(std::lround(255.0 * Clamp01(1.0 - 0.2 * warmth)));
            pixel[2] = static_cast<std::uint8_t>(std::lround(255.0 * Clamp01(1.0 - 0.6 * warmth)));
            pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * light));
        }
    }
    const std::vector<std::uint8_t> png = tessel::vendor::EncodePng(image);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (png.empty() ||
        !out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()))) {
        std::cerr << "LightGenerator: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
