#pragma once
// "Log.dat", the tips data file: the official log lines and tip lists as INI text in code page 936,
// in a small envelope that lets a reader refuse a truncated or damaged download:
//
//   offset 0  4 bytes  "KXLD"
//   offset 4  uint32   length of the text, little-endian (at most 16 MiB)
//   offset 8  uint32   CRC-32 (MSB first, initial 0, no final XOR) of the text, little-endian
//   offset 12          the text
//
// Nothing may follow the text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel::logdat {

inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kMaxTextSize = 16u << 20;

/// The file's bytes for `text` (already code page 936).
std::string Encode(std::string_view text);
/// The text of a whole file; nothing when the magic, length or checksum is wrong.
std::optional<std::string> Decode(std::span<const std::uint8_t> file);

}  // namespace tessel::logdat
