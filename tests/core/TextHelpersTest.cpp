/*
 * Tests the text helpers: percent-encoding of search terms, JSON string escaping over UTF-16,
 * decimal disk-size labels, version-string normalisation, temperature formatting by interface
 * language and narrow-to-UTF-16 conversion. Each table case feeds one input, compares the exact
 * output and streams the input as the failure message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/TextHelpers.h"

namespace tessel {
namespace {

TEST(TextHelpers, EncodeSearchTermKeepsOnlyItsSafeSetAndEncodesDigits) {
    struct Case {
        std::string input;
        const char* encoded;
    };
    const Case cases[] = {
        {"a b1", "a+b%31"},  // digits are encoded too
        {"*-.@_AZaz", "*-.@_AZaz"},
        {"+~/%&=", "%2B%7E%2F%25%26%3D"},
        {"\xD6\xD0\xCE\xC4", "%D6%D0%CE%C4"},  // "中文" in code page 936, upper-case hex
        {std::string("\0\n", 2), "%00%0A"},
        {"", ""},
    };
    // In the table, a space becomes '+' while the digit 1 becomes %31, and bytes above 0x7F and
    // zero bytes are encoded as well.
    for (const auto& c : cases) EXPECT_EQ(EncodeSearchTerm(c.input), c.encoded) << c.input;
}

TEST(TextHelpers, EscapeJsonStringUsesShortEscapesAndLowerCaseUnicode) {
    struct Case {
        std::u16string input;
        std::u16string escaped;
    };
    const Case cases[] = {
        {u"\t\u00e9\u4e2d", u"\\t\\u00e9\\u4e2d"},
        {u"\b\f\n\r", u"\\b\\f\\n\\r"},
        {u"\"\\/", u"\\\"\\\\\\/"},
        {u"\x01\x1f", u"\\u0001\\u001f"},
        {u"\x7f~ A", u"\x7f~ A"},  // DEL and printable ASCII pass through
        {u"\x80\xff\u0100", u"\\u0080\\u00ff\\u0100"},
        {u"\U0001F600", u"\\ud83d\\ude00"},  // a surrogate pair, each half escaped
        {std::u16string(1, u'\0'), u"\\u0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeJsonString(c.input), c.escaped);
}

TEST(TextHelpers, DiskSizeTextInDecimalUnits) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // Sizes count in powers of 1000, and anything under one megabyte gives an empty string. Up to
    // 1000 of a unit stays in that unit, so 1'000'000'000 is 1000 MB and 1'001'000'000 is 1 GB.
    // Terabytes appear only for the listed sizes near 1, 1.5, 2 and 3 TB, while 1010 GB and 4001
    // GB stay in gigabytes.
    const Case cases[] = {
        {0, ""},
        {999'999, ""},  // under one megabyte
        {67'108'864, "67 MB"},
        {250'000'000, "250 MB"},
        {999'000'000, "999 MB"},
        {1'000'000'000, "1000 MB"},
        {1'001'000'000, "1 GB"},
        {80'026'361'856, "80 GB"},
        {500'107'862'016, "500 GB"},
        {1'000'204'886'016, "1 TB"},
        {1'500'301'910'016, "1.5 TB"},
        {2'000'398'934'016, "2 TB"},
        {3'000'592'982'016, "3 TB"},
        {4'000'787'030'016, "4001 GB"},
        {2'500'000'000, "2 GB"},  // 2.5 rounds to the even 2
        {3'500'000'000, "4 GB"},  // 3.5 to the even 4
        {1'010'000'000'000, "1010 GB"},
        {0xFFFFFFFFFFFFFFFF, "18446744074 GB"},  // the largest size does not wrap
    };
    for (const Case& c : cases) EXPECT_EQ(DiskSizeText(c.bytes), c.text) << c.bytes;
}

TEST(TextHelpers, NormalizeVersionRewritesOnlyIntegerParts) {
    struct Case {
        const char* input;
        const char* normalized;
    };
    // Each dot-separated part that parses as a signed 32-bit decimal integer is rewritten without
    // leading zeros or a plus sign; any other part is kept as it was.
    const Case cases[] = {
        {"06.01.0007", "6.1.7"},
        {"1.2b.3", "1.2b.3"},
        {"", ""},
        {"0000", "0"},
        {"1..02.", "1..2."},  // empty parts stay empty
        {"-01.+5", "-1.5"},
        {"2147483647.2147483648", "2147483647.2147483648"},  // the second does not fit 32 bits
        {"-2147483648", "-2147483648"},
        {"0x10. 7", "0x10. 7"},  // hexadecimal and blanks are not decimal integers
        {"-", "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeVersion(c.input), c.normalized) << c.input;
}

TEST(TextHelpers, FormatTemperatureFollowsTheInterfaceLanguage) {
    // true picks the single ℃ sign, false the degree sign followed by C.
    EXPECT_EQ(FormatTemperature(45, true), "45 ℃");
    EXPECT_EQ(FormatTemperature(45, false), "45 °C");
    EXPECT_EQ(FormatTemperature(-5, true), "-5 ℃");
}

TEST(TextHelpers, AnsiToWideConvertsUpToTheFirstZeroByte) {
    // Conversion stops at the embedded zero byte, so only the first two bytes are converted.
    EXPECT_EQ(AnsiToWide(std::string("\xD6\xD0\x00\xCE\xC4", 5), kCodePageGbk), u"中");
    EXPECT_EQ(AnsiToWide("\xE4\xB8\xAD"
                         "a",
                         kCodePageUtf8),
              u"中a");
    // A lone lead byte becomes the replacement character.
    EXPECT_EQ(AnsiToWide("\xD6", kCodePageGbk), u"\uFFFD");  // a cut double byte
    // A code page other than these two constants gives an empty result here.
    EXPECT_EQ(AnsiToWide("abc", 1252), u"");
}

}  // namespace
}  // namespace tessel
