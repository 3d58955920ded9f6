#include "base/Crc32Msb.h"

#include <array>

namespace tessel {
namespace {

// Entry i is i in the top byte run through eight steps: shift left, adding the polynomial
// whenever the bit shifted out is set.
constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int step = 0; step < 8; ++step) {
            value = (value & 0x80000000u) != 0 ? (value << 1) ^ kCrc32MsbPolynomial : value << 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr auto kTable = MakeTable();
static_assert(kTable[1] == kCrc32MsbPolynomial);

}  // namespace

std::uint32_t Crc32Msb(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    for (const std::uint8_t byte : bytes) crc = (crc << 8) ^ kTable[((crc >> 24) ^ byte) & 0xFF];
    return crc;
}

}  // namespace tessel
