#pragma once
// Small text helpers shared by the readers: trimming, number parsing and the fixed formats of the
// texts the records carry (hexadecimal ids, dates, sizes).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::probe {

/// `text` without leading and trailing white space (blanks, tabs, line ends, zero bytes).
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

/// Trimmed, with every run of white space inside turned into one blank.
std::string CollapseSpaces(std::string_view text);

/// ASCII lower case.
std::string ToLower(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
/// Whether `text` contains `part`, ASCII letters compared without case.
bool ContainsNoCase(std::string_view text, std::string_view part);
bool EqualsNoCase(std::string_view left, std::string_view right);

/// The lines of a text, without their line ends (a final line without one is kept).
std::vector<std::string_view> SplitLines(std::string_view text);

/// `text` split at `separator`; empty parts are kept.
std::vector<std::string_view> Split(std::string_view text, char separator);

/// A whole decimal number, optionally signed, blanks around it allowed; nothing otherwise.
std::optional<std::int64_t> ParseInteger(std::string_view text);
/// A whole hexadecimal number with or without "0x"; nothing otherwise or beyond 64 bits.
std::optional<std::uint64_t> ParseHex(std::string_view text);
/// A decimal number with an optional fraction ("2600.000"); nothing otherwise.
std::optional<double> ParseDecimal(std::string_view text);

/// `value` as upper-case hexadecimal digits, at least `digits` of them ("%04X").
std::string HexText(std::uint64_t value, int digits);

/// `value` with `decimals` digits after a "." (never the locale's separator): "2.20".
std::string FixedPoint(double value, int decimals);

/// "yyyy-mm-dd".
std::string DateText(int year, int month, int day);

/// The civil date (UTC) of a count of seconds since 1970-01-01.
struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};
CivilDate DateFromUnixSeconds(std::int64_t seconds);

/// Names ordered as a person reads them: "hwmon2" before "hwmon10", "sda" before "sdb".
bool NaturalLess(std::string_view left, std::string_view right);

/// A size in bytes as the pages show it: "512 MB", "16 GB", with 1000-based units as disk makers
/// count ("500 GB" for 500,107,862,016 bytes); gigabytes are kept beyond 1000 so a size is always
/// comparable ("2000 GB").
std::string DecimalSizeText(std::uint64_t bytes);

}  // namespace tessel::probe
