/*
 * Checks ReportEncrypt and ReportDecrypt against known Base64 cipher texts. It shows the zero
 * padding that decryption keeps and the refusal of input that is not whole 8-byte blocks. It also
 * checks Base64 encoding and decoding, including line breaks and malformed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/Base64.h"
#include "base/ReportCipher.h"

namespace tessel {
namespace {

// The last case's cipher text is the golden disk report expected in UsageStatisticsTest.
constexpr std::string_view kReportKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";

struct CipherCase {
    std::string_view plain;
    std::string_view key;
    std::string_view base64;  // of the cipher text
};

// Worked out with an independent Blowfish (Python's cryptography package) from the same rules:
// zero padding to 8, the key's size from its length, IV "86420975".
const CipherCase kCases[] = {
    {"", kReportKey, "Q0SU5A6j7Ag="},                              // empty: one block of zeros
    {"123456789", kReportKey, "W4T01w3CWh7lB+1VYykong=="},         // 9 bytes padded to 16
    {"0123456789abcdef", kReportKey, "9sIY3eMdAhKyuWDOTqDgZg=="},  // 16 bytes: no padding
    {"abcdefgh", "short", "rz1brOcxsts="},                         // 128-bit key, zero-filled
    {"abcdefgh", "twenty-characters-ab", "LZSVdbyE3r0="},          // 192-bit key
    {"pid=Tessel&p0=10&p1=2&p2=0&p3=0&p4=0&p5=1&p6=0&mid=0123456789ABCDEF0123456789ABCDEF", kReportKey,
     "aANnSjrj4bPlz5eKedpe2+tWjBBOG5V+aIyvsX/4yn6T0qpcyC0CtwFdbZGLz7tqC2++AcMt2oCXVovts9Yq16OEUIA6o9+lHMum2gCfmOivMk"
     "IbTlfkKg=="},
};

TEST(ReportCipher, EncryptsToKnownValuesAndBack) {
    for (const auto& c : kCases) {
        const auto cipher = ReportEncrypt(c.plain, c.key);
        ASSERT_TRUE(cipher.has_value()) << c.plain;
        EXPECT_EQ(Base64Encode(*cipher), c.base64) << c.plain;

        const auto plain = ReportDecrypt(*cipher, c.key);
        ASSERT_TRUE(plain.has_value());
        std::string expected(c.plain);
        // Decryption keeps the zero padding, so the expected text is padded the same way. Empty
        // becomes 8 zeros, 9 bytes become (9 / 8 + 1) * 8 = 16, and 16 bytes stay as they are.
        if (expected.empty() || expected.size() % 8 != 0) expected.resize((expected.size() / 8 + 1) * 8, '\0');
        EXPECT_EQ(*plain, expected);
    }
}

TEST(ReportCipher, RefusesPartialBlocks) {
    // Empty, 7-byte and 9-byte inputs are all refused, even though encrypting an empty text yields
    // one full block.
    EXPECT_FALSE(ReportDecrypt("", kReportKey).has_value());
    EXPECT_FALSE(ReportDecrypt("1234567", kReportKey).has_value());
    EXPECT_FALSE(ReportDecrypt("123456789", kReportKey).has_value());
}

TEST(Base64, RoundTripsEveryTailLength) {
    const std::string bytes("\x00\xFF\x10 binary\x80", 11);
    // Lengths 0 to 11 cover every remainder modulo 3, so encodings with no padding, "==" and "="
    // are all round-tripped.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const std::string part = bytes.substr(0, n);
        const auto back = Base64Decode(Base64Encode(part));
        ASSERT_TRUE(back.has_value()) << n;
        EXPECT_EQ(*back, part) << n;
    }
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    // The CR LF inside the text is skipped when decoding.
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmE="), std::optional<std::string>("fooba"));
}

TEST(Base64, RefusesMalformedText) {
    // The bad inputs are: a length not a multiple of 4, a character outside the alphabet, too much
    // padding, padding in the middle, data after padding, and leading padding.
    for (std::string_view bad : {"Zm9", "Zm9v!mFy", "Z===", "Zm=v", "Zm8=Zm8=", "=Zm8"}) {
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace tessel
