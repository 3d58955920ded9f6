/*
 * Text conversions for the rest of the program: legacy code-page text to UTF-16, search terms to a
 * URL query form, UTF-16 to JSON string content, byte counts to disk-size labels, temperatures
 * with their unit, and version strings with leading zeros dropped from each part. Each function is
 * a pure transform of its input.
 */
#include "core/TextHelpers.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "base/TextCodec.h"

namespace tessel {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char16_t kLowerHex[] = u"0123456789abcdef";

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value of a decimal integer part, or nothing when the part is anything else.
std::optional<std::int32_t> ParseInteger(std::string_view part) {
    bool negative = false;
    if (!part.empty() && (part.front() == '-' || part.front() == '+')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit against INT32_MAX + 1, so the running value cannot overflow
        // int64 and -2147483648 is still accepted; a positive 2147483648 is rejected after the
        // sign is applied.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::u16string AnsiToWide(std::string_view text, unsigned codePage) {
    // Everything from the first NUL on is dropped; code pages other than GBK and UTF-8 give an
    // empty string.
    text = text.substr(0, text.find('\0'));
    switch (codePage) {
        case kCodePageGbk:
            return Utf8ToUtf16(Cp936ToUtf8(text));
        case kCodePageUtf8:
            return Utf8ToUtf16(text);
        default:
            return {};
    }
}

std::string EncodeSearchTerm(std::string_view bytes) {
    std::string encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only ASCII letters and *-.@_ pass through; digits are percent-encoded too, so "a 1"
        // becomes "a+%31".
        if (IsAsciiLetter(byte) || byte == '*' || byte == '-' || byte == '.' || byte == '@' || byte == '_') {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kUpperHex[byte >> 4];
            encoded += kUpperHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::u16string EscapeJsonString(std::u16string_view text) {
    std::u16string escaped;
    escaped.reserve(text.size() + 8);
    for (const char16_t c : text) {
        switch (c) {
            case u'\b':
                escaped += u"\\b";
                continue;
            case u'\t':
                escaped += u"\\t";
                continue;
            case u'\n':
                escaped += u"\\n";
                continue;
            case u'\f':
                escaped += u"\\f";
                continue;
            case u'\r':
                escaped += u"\\r";
                continue;
            case u'"':
                escaped += u"\\\"";
                continue;
            case u'\\':
                escaped += u"\\\\";
                continue;
            case u'/':
                escaped += u"\\/";
                continue;
            default:
                break;
        }
        if (c < 32 || c >= 128) {
            escaped += u"\\u";
            escaped += kLowerHex[(c >> 12) & 0x0F];
            escaped += kLowerHex[(c >> 8) & 0x0F];
            escaped += kLowerHex[(c >> 4) & 0x0F];
            escaped += kLowerHex[c & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string DiskSizeText(std::uint64_t bytes) {
    // Decimal units (10^6 bytes per MB); below 1 MB the label is empty, and up to 1000 MB stays in
    // MB.
    const std::uint64_t megabytes = bytes / 1000 / 1000;
    if (megabytes <= 1000) return megabytes == 0 ? std::string() : std::to_string(megabytes) + " MB";
    // Gigabytes rounded to the nearest, halves to even.
    std::uint64_t gigabytes = megabytes / 1000;
    const std::uint64_t rest = megabytes % 1000;
    // Example: 1,500,500 MB is 1500 GB with rest 500; 1500 is even, so it stays and later reads
    // "1.5 TB".
    if (rest > 500 || (rest == 500 && gigabytes % 2 == 1)) ++gigabytes;
    // Rounding down to tens makes each TB label cover a band: 1000 to 1009 GB all read "1 TB",
    // while 1010 GB reads "1010 GB".
    switch (gigabytes / 10 * 10) {
        case 1000:
            return "1 TB";
        case 1500:
            return "1.5 TB";
        case 2000:
            return "2 TB";
        case 3000:
            return "3 TB";
        default:
            return std::to_string(gigabytes) + " GB";
    }
}

std::string FormatTemperature(int value, bool chineseUi) {
    return std::to_string(value) + (chineseUi ? " ℃" : " °C");
}

std::string NormalizeVersion(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // Parts that parse are rewritten without leading zeros or plus sign, so "01.002.+3" gives
        // "1.2.3"; other parts, empty ones included, are copied as they are.
        if (const auto value = ParseInteger(part)) {
            result += std::to_string(*value);
        } else {
            result.append(part);
        }
        // Stopping only after the last part keeps a trailing dot: "1." gives "1." with an empty
        // final part.
        if (dot == std::string_view::npos) break;
        result += '.';
        text.remove_prefix(dot + 1);
    }
    return result;
}

}  // namespace tessel
