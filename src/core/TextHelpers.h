#pragma once
// Small text routines the pages share: encodings for web queries and JSON, version strings and
// temperatures. None depends on the locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

/// Code pages AnsiToWide understands.
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

/// UTF-16 of `text` in `codePage` (kCodePageGbk or kCodePageUtf8), up to its first zero byte;
/// bytes that are not valid there become U+FFFD. Any other code page gives empty text.
std::u16string AnsiToWide(std::string_view text, unsigned codePage);

/// Percent-encodes bytes for a search query: "*", "-", ".", "@", "_" and ASCII letters stay, a
/// blank becomes "+", every other byte (digits included) becomes "%" and two upper-case hex digits.
std::string EncodeSearchTerm(std::string_view bytes);

/// Escapes UTF-16 text for a JSON string: \b \t \n \f \r \" \\ and \/ for those characters, "\u00xx"
/// for the other characters below 32 and those from 128 to 255, "\uxxxx" from 256 up (lower-case hex).
std::u16string EscapeJsonString(std::u16string_view text);

/// A disk's size in decimal units: "" under 1 MB, "N MB" up to 1000 MB, else the gigabytes
/// rounded to the nearest (halves to even) as "N GB", where 1000, 1500, 2000 and 3000 GB (to the
/// ten below) read "1 TB", "1.5 TB", "2 TB" and "3 TB".
std::string DiskSizeText(std::uint64_t bytes);

/// "45 ℃" with the Chinese interface, "45 °C" otherwise.
std::string FormatTemperature(int value, bool chineseUi);

/// Rewrites each "."-separated part that is a decimal integer (an optional sign, then digits, within
/// 32 bits) in plain form without leading zeros; other parts stay as they are. "06.01.0007" gives
/// "6.1.7", "1.2b.3" stays "1.2b.3".
std::string NormalizeVersion(std::string_view text);

}  // namespace tessel
