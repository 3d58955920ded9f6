#pragma once
/// Conversions between the code page 936 (GBK) bytes of records, settings, logs and INF files and
/// the UTF-8 text the program works in, plus UTF-16 for the few formats that store it.
///
/// None of these functions fails or throws on bad input: a byte sequence that is not valid in the
/// source encoding becomes U+FFFD (when decoding) or "?" (when encoding), and conversion goes on
/// with the next byte. A truncated double-byte character at the end becomes one replacement.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessel {

/// `text` without the blanks, tabs and line breaks at either end.
constexpr std::string_view TrimWhitespace(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

/// Replacement emitted for bytes that are not valid code page 936.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

/// CP936 bytes to UTF-8.
std::string Cp936ToUtf8(std::string_view cp936);

/// UTF-8 to CP936 bytes; characters CP936 cannot hold (and invalid UTF-8) become "?".
std::string Utf8ToCp936(std::string_view utf8);

/// UTF-8 to UTF-16 (host order code units); invalid UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

/// The raw bytes of a fixed text array: up to the first zero byte, or the whole array when it
/// holds none. Service records use arrays of 101 and 32 bytes.
std::string_view ReadFixedBytes(std::span<const std::uint8_t> field);

/// The text of a fixed CP936 array, decoded to UTF-8 (see ReadFixedBytes for where it ends).
std::string ReadFixedText(std::span<const std::uint8_t> field);

/// Writes UTF-8 text into a fixed array as CP936, cut so that the array always ends with a zero
/// byte and never in the middle of a double-byte character; the rest is zero-filled.
void WriteFixedText(std::span<std::uint8_t> field, std::string_view utf8);

}  // namespace tessel
