/*
 * Checks the Rc6 block cipher against published vectors in both directions. It also checks that a
 * key longer than kMaxKeySize enciphers exactly as its first kMaxKeySize bytes do.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Rc6.h"

namespace tessel {
namespace {

// Takes two hex digits at a time, and the i + 1 bound drops an odd trailing digit. std::stoul
// throws on text that is not hex.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Hex shorter than a block leaves the remaining bytes zero.
Rc6::Block BlockFromHex(const std::string& hex) {
    const auto bytes = FromHex(hex);
    Rc6::Block block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

// The test vectors published with the cipher (RC6-32/20/b for b = 16, 24 and 32).
struct Vector {
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};
constexpr Vector kPublished[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000", "8fc3a53656b1f778c129df4e9848a41e"},
    {"0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1", "524e192f4715c6231f51f6367ea43f18"},
    {"0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1",
     "688329d019e505041e52e92af95291d4"},
    {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe", "02132435465768798a9bacbdcedfe0f1",
     "c8241816f0d7e48920ad16a1674e5d48"},
};

TEST(Rc6, PublishedVectorsBothWays) {
    for (const Vector& vector : kPublished) {
        const auto key = FromHex(vector.key);
        const Rc6 cipher(key);
        // Each vector is run both ways with the same key object, and the key is printed on
        // failure.
        EXPECT_EQ(cipher.EncryptBlock(BlockFromHex(vector.plaintext)), BlockFromHex(vector.ciphertext)) << vector.key;
        EXPECT_EQ(cipher.DecryptBlock(BlockFromHex(vector.ciphertext)), BlockFromHex(vector.plaintext)) << vector.key;
    }
}

TEST(Rc6, KeysLongerThanTheLimitAreCutToIt) {
    // The key is one byte over the limit, filled with the pattern i * 7 + 1.
    std::vector<std::uint8_t> key(Rc6::kMaxKeySize + 1);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const Rc6::Block plain = BlockFromHex("02132435465768798a9bacbdcedfe0f1");
    const Rc6 longKey(key);
    const Rc6 cutKey{std::span<const std::uint8_t>(key).first(Rc6::kMaxKeySize)};
    // Equal cipher text from both objects shows that the extra last byte is ignored. The second
    // check shows that the cut key still deciphers its own output.
    EXPECT_EQ(longKey.EncryptBlock(plain), cutKey.EncryptBlock(plain));
    EXPECT_EQ(cutKey.DecryptBlock(cutKey.EncryptBlock(plain)), plain);
}

}  // namespace
}  // namespace tessel
