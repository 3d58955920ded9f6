/*
 * Wraps INI text in the tips-file envelope and unwraps it again. Encode writes the magic, the text
 * length and the checksum ahead of the text. Decode refuses any file whose magic, exact length or
 * checksum disagrees. Both use the same field order: little-endian words at offsets 4 and 8, then
 * the text at offset 12.
 */
#include "LogDat.h"

#include "base/ByteOrder.h"
#include "base/Crc32Msb.h"

namespace tessel::logdat {
namespace {

constexpr std::string_view kMagic = "KXLD";

void PutU32(std::string& out, std::uint32_t value) {
    // Least significant byte first: 0x0000000C appends the bytes 0C 00 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

std::string Encode(std::string_view text) {
    std::string out(kMagic);
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    PutU32(out, Crc32Msb(AsBytes(text)));
    out += text;
    return out;
}

std::optional<std::string> Decode(std::span<const std::uint8_t> file) {
    // A file shorter than the 12-byte header cannot hold the magic, length and checksum, and this
    // test keeps the subspans below in range.
    if (file.size() < kHeaderSize) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(file.data()), kMagic.size()) != kMagic) return std::nullopt;
    const std::uint32_t length = GetU32(file.subspan(4, 4));
    // The length must equal exactly what follows the header, so trailing bytes and truncation both
    // fail. The subtraction cannot wrap because the size test above guarantees at least 12 bytes.
    if (length > kMaxTextSize || file.size() - kHeaderSize != length) return std::nullopt;
    const auto text = file.subspan(kHeaderSize);
    if (Crc32Msb(text) != GetU32(file.subspan(8, 4))) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace tessel::logdat
