#include <gtest/gtest.h>

#include <string>

#include "settings/SettingCipher.h"

namespace tessel {
namespace {

// Worked out with a separate implementation of the published cipher (checked against the
// published vectors) under the default key, code page 936 bytes zero-filled to whole blocks.
struct Known {
    const char* text;
    const char* enciphered;
};
constexpr Known kKnown[] = {
    {"12345", "73BDF5A33732F41FE348C7EF6862B220"},
    {"0", "60204E5353F80F441F10A17E02147E2F"},
    {"-1", "13652BD12E363B45586B7C448771C765"},
    // 16 characters fill one block exactly: no padding block follows.
    {"1234567890123456", "91C5D0BF4ED934D0A3F9F34B0E6FC394"},
    // 17 characters spill one byte into a second block.
    {"12345678901234567", "91C5D0BF4ED934D0A3F9F34B0E6FC394AFBD555D1F50F165992CE720AF4A46CD"},
    // Four characters, eight code page 936 bytes.
    {"中文分数", "BFD2D5DBC4E40AA1C72F281714AEA0D4"},
};

TEST(SettingCipher, KnownValuesAndTheirWayBack) {
    for (const Known& known : kKnown) {
        EXPECT_EQ(EncryptSettingValue(known.text, kDefaultSettingCipherKey), known.enciphered) << known.text;
        EXPECT_EQ(DecryptSettingValue(known.enciphered, kDefaultSettingCipherKey), known.text) << known.text;
    }
    EXPECT_EQ(EncryptSettingValue("", kDefaultSettingCipherKey), "");
    EXPECT_EQ(DecryptSettingValue("", kDefaultSettingCipherKey), "");
}

TEST(SettingCipher, HexadecimalIsReadTheWayTheValuesWereAlwaysRead) {
    const std::string twelve = EncryptSettingValue("12", kDefaultSettingCipherKey);
    const std::string abc = EncryptSettingValue("abc", kDefaultSettingCipherKey);
    std::string lower = twelve;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Pairs of texts that must decipher alike.
    struct Same {
        std::string left;
        std::string right;
    };
    const Same cases[] = {
        {lower, twelve},
        // Reading a group stops at the first pair that is not two digits; the rest is zero.
        {twelve.substr(0, 20) + "Z" + twelve.substr(21), twelve.substr(0, 20) + std::string(12, '0')},
        {twelve.substr(0, 21) + "-" + twelve.substr(22), twelve.substr(0, 20) + std::string(12, '0')},
        // A short last group is read as far as it goes; an odd digit at its end is dropped.
        {twelve + "7", twelve + std::string(32, '0')},
        // Each block gives its bytes up to its first zero byte, and the next block goes on.
        {twelve + abc, EncryptSettingValue("12abc", kDefaultSettingCipherKey)},
    };
    for (const Same& same : cases) {
        EXPECT_EQ(DecryptSettingValue(same.left, kDefaultSettingCipherKey),
                  DecryptSettingValue(same.right, kDefaultSettingCipherKey))
            << same.left;
    }
    EXPECT_EQ(DecryptSettingValue(twelve + abc, kDefaultSettingCipherKey), "12abc");
}

TEST(SettingCipher, AnotherKeyGivesAnotherValue) {
    SettingCipherKey other = kDefaultSettingCipherKey;
    other[15] ^= 1;
    const std::string enciphered = EncryptSettingValue("12345", other);
    EXPECT_NE(enciphered, EncryptSettingValue("12345", kDefaultSettingCipherKey));
    EXPECT_EQ(DecryptSettingValue(enciphered, other), "12345");
    EXPECT_NE(DecryptSettingValue(enciphered, kDefaultSettingCipherKey), "12345");
}

TEST(SettingCipher, KeyText) {
    EXPECT_EQ(ParseSettingCipherKey("5D0E93C427A16F38D24B801CE97506BA"), kDefaultSettingCipherKey);
    EXPECT_EQ(ParseSettingCipherKey(" 5d0e93c427a16f38d24b801ce97506ba\t"), kDefaultSettingCipherKey);
    for (const char* bad : {"", "5D0E93C427A16F38D24B801CE97506B", "5D0E93C427A16F38D24B801CE97506BA0",
                            "5D0E93C427A16F38D24B801CE97506BG", "5D0E93C427A16F38 24B801CE97506BA"}) {
        EXPECT_FALSE(ParseSettingCipherKey(bad)) << bad;
    }
}

}  // namespace
}  // namespace tessel
