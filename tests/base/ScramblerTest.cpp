#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Scrambler.h"

namespace tessel {
namespace {

// The first key bytes, worked out independently from the register's definition.
constexpr std::array<std::uint8_t, 16> kKeystream = {0x30, 0xFE, 0x2C, 0x4C, 0xAA, 0xCC, 0xEA, 0x50,
                                                     0xF0, 0x84, 0xD2, 0x2A, 0x88, 0xD8, 0xCE, 0xE0};

TEST(Scrambler, KeystreamFromTheFixedSeed) {
    std::vector<std::uint8_t> zeros(kKeystream.size(), 0);
    Scramble(zeros);
    EXPECT_EQ(zeros, std::vector<std::uint8_t>(kKeystream.begin(), kKeystream.end()));

    // Scrambling in several calls of one scrambler continues the same keystream.
    Scrambler scrambler;
    std::array<std::uint8_t, 16> pieces{};
    scrambler.Apply(std::span(pieces).first(5));
    scrambler.Apply(std::span(pieces).subspan(5));
    EXPECT_EQ(pieces, kKeystream);
}

TEST(Scrambler, KnownTextAndRoundTrip) {
    EXPECT_EQ(Scramble(std::string_view("12345")), std::string("\x01\xCC\x1F\x78\x9F"));
    for (const std::string_view text : {"", "0", "-7", "2147483647", "a longer text than the sixteen key bytes"}) {
        const std::string scrambled = Scramble(text);
        EXPECT_EQ(scrambled.size(), text.size());
        EXPECT_EQ(Scramble(scrambled), text);
    }
}

TEST(Scrambler, LowBitOfEveryByteIsLeftAsItIs) {
    // The accumulator is shifted after its last bit is taken: every key byte is even. Peers must
    // keep this, or they would not understand each other.
    Scrambler scrambler;
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(scrambler.NextKey() & 1, 0) << "key byte " << i;
}

}  // namespace
}  // namespace tessel
