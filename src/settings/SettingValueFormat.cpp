/*
 * Converts setting values between typed form and the text kept in the files, in fixed formats that
 * do not depend on locale. Integers and booleans use one strict whole-text parse. Floats pass a
 * character filter and then the same parse. Dates are split at two separators. Every parser
 * returns nothing unless the whole text is valid. EncodeSettingText and QuoteSettingString prepare
 * text so that reading it back through the INI layer gives the same characters.
 */
#include "settings/SettingValueFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/TextCodec.h"

namespace tessel {
namespace {

// Parses the entire text as a T with from_chars, failing on empty text, on leftover characters or
// on a value outside T's range; "42" gives 42, while "42x" and "" give nothing.
template <typename T>
std::optional<T> ParseWhole(std::string_view text) {
    T value{};
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes no '+'; a written value may carry one.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
    // The '+' is skipped only when no second sign follows it, so "+-5", "++5" and a lone "+" still
    // fail here.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

// Digits of a date part: one to `maximum` of them.
std::optional<unsigned> ParseDatePart(std::string_view text, std::size_t maximum) {
    if (text.empty() || text.size() > maximum) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::optional<std::int32_t> ParseSettingInteger(std::string_view text) {
    return ParseWhole<std::int32_t>(text);
}

std::string FormatSettingInteger(std::int32_t value) {
    return std::to_string(value);
}

std::optional<bool> ParseSettingBool(std::string_view text) {
    const auto value = ParseSettingInteger(text);
    if (!value) return std::nullopt;
    return *value != 0;
}

std::string FormatSettingBool(bool value) {
    return value ? "1" : "0";
}

std::optional<double> ParseSettingFloat(std::string_view text) {
    // from_chars would also read "inf", "nan" and hexadecimal forms with a format flag; only plain
    // decimal numbers are values here.
    for (const char c : text) {
        // Rejecting every letter but e/E keeps out "inf", "nan" and hex forms; signs and dots in
        // odd places are left for from_chars to refuse.
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;
    }
    const auto value = ParseWhole<double>(text);
    // A magnitude beyond double's range is reported by from_chars as an error, so "1e999" gives
    // nothing too.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string FormatSettingFloat(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "0";
    return {buffer, end};
}

std::optional<std::chrono::year_month_day> ParseSettingDate(std::string_view text) {
    // The separator is '-' whenever the text holds a '-', otherwise '/', so "yyyy/M/d" splits at
    // its slashes.
    const char separator = text.find('-') != std::string_view::npos ? '-' : '/';
    const std::size_t first = text.find(separator);
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find(separator, first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto year = ParseDatePart(text.substr(0, first), 4);
    const auto month = ParseDatePart(text.substr(first + 1, second - first - 1), 2);
    const auto day = ParseDatePart(text.substr(second + 1), 2);
    // The year must be exactly four digits and the month and day one or two; text after a third
    // separator stays in the day part and fails its digit check.
    if (!year || !month || !day || text.substr(0, first).size() != 4) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)}, std::chrono::month{*month},
                                           std::chrono::day{*day}};
    // ok() rejects month 13 or a day the month lacks, such as 30 in February.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string FormatSettingDate(std::chrono::year_month_day date) {
    char buffer[32];
    (void)std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

std::optional<std::string> EncodeSettingText(std::string_view utf8) {
    std::string bytes = Utf8ToCp936(utf8);
    // Bytes that do not convert back to the same UTF-8 would store different text, so nothing is
    // returned instead.
    if (Cp936ToUtf8(bytes) != utf8) return std::nullopt;
    return bytes;
}

std::string QuoteSettingString(std::string_view value) {
    // " a" or "'b'" would lose its edge blanks or its quotes on read; wrapped as "\" a\"" the INI
    // layer gives back " a". Empty text is returned unchanged.
    const bool blankAtEdge = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quotedAlready =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (!blankAtEdge && !quotedAlready) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

}  // namespace tessel
