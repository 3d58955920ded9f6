/*
 * Holds the text helpers the probe readers share: trimming and ASCII case folding, line and field
 * splitting, strict number parsing, printf-style fixed formats, a days-to-civil-date conversion
 * and a natural sort order. No function keeps any state. The parsers accept a value only when the
 * whole trimmed text is consumed, and return nothing rather than a partial number.
 */
#include "probe/TextFormat.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace tessel::probe {

namespace {

// NUL counts as white space, so zero-padded fields trim the same way as blank-padded ones.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string CollapseSpaces(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool pendingSpace = false;
    // Trimming first means the runs at either end vanish instead of leaving a blank: " a \t b "
    // gives "a b".
    for (const char c : TrimView(text)) {
        if (IsSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace) result.push_back(' ');
        pendingSpace = false;
        result.push_back(c);
    }
    return result;
}

std::string ToLower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = LowerAscii(c);
    return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size check comes first because substr with a start past the end would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < part.size() && LowerAscii(text[start + i]) == LowerAscii(part[i])) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

bool EqualsNoCase(std::string_view left, std::string_view right) {
    // With equal sizes, a match can only start at position 0, so containment here means equality
    // without case.
    return left.size() == right.size() && ContainsNoCase(left, right);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Empty text gives no lines, and a final "\n" adds no empty line: "a\n\nb" gives "a", "", "b",
    // while "a\n" gives just "a".
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // Unlike SplitLines, empty text still gives one empty part, and "a," gives "a" and "".
    while (true) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
    text = TrimView(text);
    // from_chars accepts a leading "-" but not "+", so the plus is removed here. Overflow and
    // trailing characters give nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseHex(std::string_view text) {
    text = TrimView(text);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
    text = TrimView(text);
    if (text.empty()) return std::nullopt;
    // Parsed by hand: the locale must never decide what the decimal separator is.
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    double scale = 0;
    bool digits = false;
    // Digits before the point build the integer part; after the point, each digit is scaled by the
    // next power of ten. For example, "2.5" gives 2, then 2 + 5 × 0.1.
    for (const char c : text) {
        if (IsDigit(c)) {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            // A second point, a comma, an exponent or any other character rejects the whole text.
            return std::nullopt;
        }
    }
    // A lone point or a bare sign has no digits and gives nothing. Both ".5" and "5." are
    // accepted.
    if (!digits) return std::nullopt;
    return negative ? -value : value;
}

std::string HexText(std::uint64_t value, int digits) {
    char buffer[32];
    // The width only pads: HexText(0x1A, 4) gives "001A", and a value that needs more digits is
    // not cut.
    const int length = std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    return length > 0 ? std::string(buffer) : std::string();
}

std::string FixedPoint(double value, int decimals) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return length > 0 ? std::string(buffer) : std::string();
}

std::string DateText(int year, int month, int day) {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return length > 0 ? std::string(buffer) : std::string();
}

CivilDate DateFromUnixSeconds(std::int64_t seconds) {
    // Days to civil date, after Howard Hinnant's algorithm (valid for the whole int64 day range we
    // can meet: file times).
    std::int64_t days = seconds / 86400;
    // Division truncates toward zero, so negative times must step back one day: −1 second gives
    // day −1, not day 0.
    if (seconds % 86400 < 0) --days;
    // Shifts the count so that day 0 is March 1 of year 0. Each counted year then ends with
    // February and its leap day.
    days += 719468;
    // Eras are 400-year cycles of 146097 days. For negative days, the subtraction makes the
    // division round down.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Seconds 0 give days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
    // monthIndex 10. That yields day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 0 is March, and 10 and 11 are January and February. Those two belong to the next
    // calendar year, hence the +1 in the year below.
    date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

bool NaturalLess(std::string_view left, std::string_view right) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        // Digit runs compare as numbers. Leading zeros are dropped (keeping one), then the shorter
        // run is smaller, then equal-length runs compare as text, so "2" precedes "10".
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            std::size_t leftEnd = i;
            std::size_t rightEnd = j;
            while (leftEnd < left.size() && IsDigit(left[leftEnd])) ++leftEnd;
            while (rightEnd < right.size() && IsDigit(right[rightEnd])) ++rightEnd;
            std::string_view leftNumber = left.substr(i, leftEnd - i);
            std::string_view rightNumber = right.substr(j, rightEnd - j);
            while (leftNumber.size() > 1 && leftNumber.front() == '0') leftNumber.remove_prefix(1);
            while (rightNumber.size() > 1 && rightNumber.front() == '0') rightNumber.remove_prefix(1);
            if (leftNumber.size() != rightNumber.size()) return leftNumber.size() < rightNumber.size();
            if (leftNumber != rightNumber) return leftNumber < rightNumber;
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        if (left[i] != right[j]) return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]);
        ++i;
        ++j;
    }
    // With equal prefixes, the shorter remainder comes first. The final plain comparison only
    // breaks ties such as "a01" against "a1", which keeps the order strict.
    if (left.size() - i != right.size() - j) return left.size() - i < right.size() - j;
    return left < right;
}

std::string DecimalSizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMega = 1000ull * 1000;
    constexpr std::uint64_t kGiga = kMega * 1000;
    // Each unit rounds to the nearest whole number: 1,500,000 bytes gives "2 MB".
    if (bytes >= kGiga) return std::to_string((bytes + kGiga / 2) / kGiga) + " GB";
    if (bytes >= kMega) return std::to_string((bytes + kMega / 2) / kMega) + " MB";
    return std::to_string((bytes + 500) / 1000) + " KB";
}

}  // namespace tessel::probe
