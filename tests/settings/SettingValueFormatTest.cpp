/*
 * Checks how setting values turn into stored text and back: integers, booleans, floats, dates,
 * quoted strings and code page 936 text. Each table pairs an input with the optional value the
 * parser must give, and nullopt means the text is refused rather than read loosely. The formatter
 * checks then pin the exact stored spelling.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "settings/SettingValueFormat.h"

namespace tessel {
namespace {

using namespace std::chrono;

TEST(SettingValueFormat, Integers) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"8080", 8080},
        {"-1", -1},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},  // does not fit: not read as a wrapped number
        {"", std::nullopt},
        {"12abc", std::nullopt},  // a whole number or nothing
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
    };
    // Streaming the text into the failure message makes a failing row name itself.
    for (const Case& c : cases) EXPECT_EQ(ParseSettingInteger(c.text), c.value) << c.text;
    EXPECT_EQ(FormatSettingInteger(-42), "-42");
}

TEST(SettingValueFormat, BooleansAreIntegers) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    };
    // Any nonzero integer reads as true, so 2 and -1 are true. A word such as true is refused
    // because the text must first parse as an integer.
    const Case cases[] = {{"1", true},  {"0", false},           {"2", true},
                          {"-1", true}, {"true", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ParseSettingBool(c.text), c.value) << c.text;
    EXPECT_EQ(FormatSettingBool(true), "1");
    EXPECT_EQ(FormatSettingBool(false), "0");
}

TEST(SettingValueFormat, FloatsHaveAFixedForm) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A sign, a leading dot and an exponent are accepted. A comma decimal, hex floats, trailing
    // words and values that are not finite are refused; 1e999 overflows a double.
    const Case cases[] = {
        {"0.48", 0.48},          {"1000", 1000},        {"-3.25", -3.25},
        {"1e3", 1000},           {"+0.5", 0.5},         {".5", 0.5},
        {"0,48", std::nullopt},                                                   // the locale never decides
        {"nan", std::nullopt},   {"inf", std::nullopt}, {"1e999", std::nullopt},  // not finite
        {"0x1p3", std::nullopt}, {"", std::nullopt},    {"0.48 yuan", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSettingFloat(c.text), c.value) << c.text;
    // Each value is formatted and parsed again and must compare equal, so the format keeps enough
    // digits for both 0.1 and 0.30000000000000004.
    for (const double value : {0.48, 0.1, 1000.0, 123.456, -0.0, 1e-7, 0.30000000000000004}) {
        const std::string text = FormatSettingFloat(value);
        EXPECT_EQ(ParseSettingFloat(text), value) << text;
        EXPECT_EQ(text.find(','), std::string::npos) << text;
    }
    // Short values keep their shortest spelling, and 1000 has no decimal point.
    EXPECT_EQ(FormatSettingFloat(0.48), "0.48");
    EXPECT_EQ(FormatSettingFloat(1000), "1000");
}

TEST(SettingValueFormat, Dates) {
    struct Case {
        const char* text;
        std::optional<year_month_day> value;
    };
    // Dashes or slashes with unpadded parts are both read, but not mixed. The year needs four
    // digits and the day must exist, so 2024-02-29 passes and 2023-02-29 fails.
    const Case cases[] = {
        {"2024-03-05", 2024y / March / 5},     {"2013/5/6", 2013y / May / 6},  // the short date older files hold
        {"2024-02-29", 2024y / February / 29}, {"2023-02-29", std::nullopt},   // no such day
        {"2024-13-01", std::nullopt},          {"24-03-05", std::nullopt},    {"2024-03", std::nullopt},
        {"2024-03-05 10:00", std::nullopt},    {"2024/03-05", std::nullopt},  {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSettingDate(c.text), c.value) << c.text;
    // Formatting always writes the dashed, zero-padded form.
    EXPECT_EQ(FormatSettingDate(1899y / December / 30), "1899-12-30");
    EXPECT_EQ(FormatSettingDate(2024y / March / 5), "2024-03-05");
}

TEST(SettingValueFormat, StringsThatTheIniLayerWouldChangeAreQuoted) {
    struct Case {
        const char* value;
        const char* stored;
    };
    // Quotes are added only for blanks at either end or for a value already enclosed in a matching
    // pair of quotes. Inner quotes, a lone quote and unmatched quotes are stored as given.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"in \"the\" middle", "in \"the\" middle"},
        {" lead", "\" lead\""},
        {"trail\t", "\"trail\t\""},
        {R"("quoted")", R"(""quoted"")"},
        {"'single'", "\"'single'\""},
        {"\"", "\""},  // one quote is no pair
        {"\"half'", "\"half'"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteSettingString(c.value), c.stored) << c.value;
}

TEST(SettingValueFormat, TextMustSurviveCodePage936) {
    // The expected code page 936 bytes are spelled out, so the test needs no converter of its own.
    EXPECT_EQ(EncodeSettingText("中文"), std::string("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(EncodeSettingText(R"(C:\驱动)"), std::string("C:\\\xC7\xFD\xB6\xAF"));
    // Conversion yields an empty result rather than lossy text.
    EXPECT_FALSE(EncodeSettingText("\xF0\x9F\x98\x80"));  // an emoji has no code page 936 form
    EXPECT_FALSE(EncodeSettingText("\xC3"));              // not UTF-8
}

}  // namespace
}  // namespace tessel
