#pragma once
// How typed values are written as text in the settings file and the INI data files, and read back.
// Formats are fixed whatever the user's locale: integers in decimal, booleans as "1" / "0", floats
// with '.' and the shortest digits that read back exactly, dates as yyyy-MM-dd.
//
// Every parser takes the value as the INI layer returns it (trimmed, one pair of quotes removed)
// and gives nothing when the text is not a whole, valid value of its type.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

/// A decimal integer with an optional sign that fits in 32 bits.
std::optional<std::int32_t> ParseSettingInteger(std::string_view text);
std::string FormatSettingInteger(std::int32_t value);

/// An integer read as a boolean: true when it is not 0.
std::optional<bool> ParseSettingBool(std::string_view text);
std::string FormatSettingBool(bool value);

/// A finite decimal number ("0.48", "-3", "1e3"); infinities and NaN are not numbers here.
std::optional<double> ParseSettingFloat(std::string_view text);
/// The shortest text that reads back as exactly `value` ("0.48", "1000").
std::string FormatSettingFloat(double value);

/// A valid date written yyyy-MM-dd; yyyy/M/d (the short date of the Chinese locale that older files
/// were written with) is read as well.
std::optional<std::chrono::year_month_day> ParseSettingDate(std::string_view text);
std::string FormatSettingDate(std::chrono::year_month_day date);

/// The code page 936 bytes of UTF-8 text, as the files hold it; nothing when a character has no
/// code page 936 form or the text is not valid UTF-8 (storing it would change the text).
std::optional<std::string> EncodeSettingText(std::string_view utf8);

/// The text to store so that a read gives `value` back exactly: the INI layer trims blanks and
/// removes one pair of quotes around a whole value, so such a value is put in double quotes.
std::string QuoteSettingString(std::string_view value);

}  // namespace tessel
