#pragma once
/// The CRC-32 of the service pipe header: polynomial 0x04C11DB7, most-significant bit first, no
/// reflection, initial value 0 and no final XOR. "abc" gives 0x2C17398C. Zero bytes leave a zero
/// checksum zero, so it protects the header against damage, not against a peer sending zeros.
#include <cstdint>
#include <span>

namespace tessel {

inline constexpr std::uint32_t kCrc32MsbPolynomial = 0x04C11DB7;

/// Continues `crc` over `bytes` (start with 0).
std::uint32_t Crc32Msb(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace tessel
