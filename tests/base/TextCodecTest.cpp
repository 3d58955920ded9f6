#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "base/TextCodec.h"

namespace tessel {
namespace {

struct RoundTrip {
    const char* utf8;
    const char* cp936;
};

// Bytes as Windows writes them with code page 936.
const RoundTrip kRoundTrips[] = {
    {"", ""},
    {"Tessel", "Tessel"},
    {"正在检测...", "\xD5\xFD\xD4\xDA\xBC\xEC\xB2\xE2..."},
    {"处理器(CPU)使用率", "\xB4\xA6\xC0\xED\xC6\xF7(CPU)\xCA\xB9\xD3\xC3\xC2\xCA"},
    {"€", "\x80"},  // the one single byte above 0x7F that CP936 maps
    {"微软雅黑", "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA"},
};

TEST(TextCodec, Cp936RoundTrips) {
    for (const auto& c : kRoundTrips) {
        EXPECT_EQ(Utf8ToCp936(c.utf8), c.cp936) << c.utf8;
        EXPECT_EQ(Cp936ToUtf8(c.cp936), c.utf8) << c.utf8;
    }
}

TEST(TextCodec, InvalidCp936IsReplacedAndDecodingGoesOn) {
    const std::string r(kReplacementUtf8);
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"\xFF"
         "A",
         r + "A"},             // 0xFF is never a lead byte
        {"AB\xD5", "AB" + r},  // lead byte cut off at the end
        {"\xD5\x20"
         "x",
         r + " x"},                                      // bad trail byte: the space survives
        {"\xD5\xFD\xFF\xD4\xDA", "正" + r + "在"},       // good characters on both sides
        {std::string("\0A", 2), std::string("\0A", 2)},  // zero bytes pass through
    };
    for (const auto& c : cases) EXPECT_EQ(Cp936ToUtf8(c.input), c.expected);
}

TEST(TextCodec, Utf8ThatCp936CannotHoldBecomesQuestionMarks) {
    EXPECT_EQ(Utf8ToCp936("a😀b"), "a?b");  // outside the code page
    EXPECT_EQ(Utf8ToCp936("a\xC3"
                          "b"),
              "a?b");                         // broken UTF-8
    EXPECT_EQ(Utf8ToCp936("\xE6\xAD"), "?");  // truncated at the end
    EXPECT_EQ(Utf8ToCp936("温度\xFF"), "\xCE\xC2\xB6\xC8?");
}

TEST(TextCodec, Utf16RoundTripsAndRepairs) {
    EXPECT_EQ(Utf8ToUtf16("A正😀"), (std::u16string{u'A', u'正', 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(u"A正\U0001F600"), "A正😀");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', char16_t(0xD800)}), "x" + std::string(kReplacementUtf8));
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), std::u16string(2, char16_t(0xFFFD)));      // two bytes that lead nowhere
    EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), std::u16string(1, char16_t(0xFFFD)));  // overlong NUL
}

TEST(TextCodec, FixedTextStopsAtFirstZeroOrArrayEnd) {
    std::array<std::uint8_t, 32> field{};
    field.fill('X');
    EXPECT_EQ(ReadFixedBytes(field).size(), 32u);  // no zero: the whole array
    field[5] = 0;
    EXPECT_EQ(ReadFixedBytes(field), "XXXXX");

    std::array<std::uint8_t, 101> text{};
    const char gbk[] = "\xD6\xF7\xB0\xE5";  // 主板
    std::copy(gbk, gbk + 4, text.begin());
    EXPECT_EQ(ReadFixedText(text), "主板");
    EXPECT_EQ(ReadFixedText(std::span<const std::uint8_t>()), "");
}

TEST(TextCodec, WriteFixedTextNeverSplitsACharacterAndKeepsTheZero) {
    std::array<std::uint8_t, 6> field{};
    field.fill(0xAA);
    WriteFixedText(field, "主板温度");  // 8 bytes of CP936 into 5 usable bytes
    EXPECT_EQ(ReadFixedBytes(field), "\xD6\xF7\xB0\xE5");
    EXPECT_EQ(field[4], 0);
    EXPECT_EQ(field[5], 0);

    WriteFixedText(field, "ABCDEFGH");
    EXPECT_EQ(ReadFixedBytes(field), "ABCDE");
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(TextCodec, TrimWhitespaceTakesBlanksTabsAndLineBreaksFromBothEnds) {
    EXPECT_EQ(TrimWhitespace(" \t SMP 5B10 \r\n"), "SMP 5B10");
    EXPECT_EQ(TrimWhitespace("内 存"), "内 存") << "inner blanks stay";
    EXPECT_EQ(TrimWhitespace(" \r\n\t "), "");
    EXPECT_EQ(TrimWhitespace(""), "");
}

}  // namespace
}  // namespace tessel
