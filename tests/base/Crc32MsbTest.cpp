#include <gtest/gtest.h>

#include <string_view>

#include "base/ByteOrder.h"
#include "base/Crc32Msb.h"

namespace tessel {
namespace {

struct CrcCase {
    std::string_view bytes;
    std::uint32_t crc;
};

// Values worked out independently from the definition (MSB first, initial 0, no final XOR).
const CrcCase kCrcCases[] = {
    {"", 0x00000000},
    {"abc", 0x2C17398C},
    {"123456789", 0x89A1897F},  // the CRC-32/POSIX check value 0x765E7680 without its final XOR
    {std::string_view("\x01", 1), 0x04C11DB7},
    {std::string_view("\x80", 1), 0x690CE0EE},
    {std::string_view("\0\0\0\0", 4), 0x00000000},
    {"\xFF\xFF\xFF\xFF", 0xC704DD7B},
    {std::string_view("KX\x04\0\0\0", 6), 0x9CB929AB},  // the header of a bare request code
    {"The quick brown fox jumps over the lazy dog", 0xC9487F7E},
};

TEST(Crc32Msb, KnownValues) {
    for (const auto& c : kCrcCases) EXPECT_EQ(Crc32Msb(AsBytes(c.bytes)), c.crc) << c.bytes;
}

TEST(Crc32Msb, ContinuesAcrossChunks) {
    const auto bytes = AsBytes("The quick brown fox jumps over the lazy dog");
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        EXPECT_EQ(Crc32Msb(bytes.subspan(split), Crc32Msb(bytes.first(split))), 0xC9487F7Eu) << split;
    }
}

}  // namespace
}  // namespace tessel
