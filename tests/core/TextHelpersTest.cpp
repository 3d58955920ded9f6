#include <gtest/gtest.h>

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

TEST(TextHelpers, NormalizeVersionRewritesOnlyIntegerParts) {
    struct Case {
        const char* input;
        const char* normalized;
    };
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
    EXPECT_EQ(FormatTemperature(45, true), "45 ℃");
    EXPECT_EQ(FormatTemperature(45, false), "45 °C");
    EXPECT_EQ(FormatTemperature(-5, true), "-5 ℃");
}

TEST(TextHelpers, AnsiToWideConvertsUpToTheFirstZeroByte) {
    EXPECT_EQ(AnsiToWide(std::string("\xD6\xD0\x00\xCE\xC4", 5), kCodePageGbk), u"中");
    EXPECT_EQ(AnsiToWide("\xE4\xB8\xAD"
                         "a",
                         kCodePageUtf8),
              u"中a");
    EXPECT_EQ(AnsiToWide("\xD6", kCodePageGbk), u"\uFFFD");  // a cut double byte
    EXPECT_EQ(AnsiToWide("abc", 1252), u"");
}

}  // namespace
}  // namespace tessel
