/*
 * Converts between bytes and base64 text with the standard alphabet and "=" padding, through one
 * encoder and two decoders. Encoding turns each 3 bytes into 4 characters and pads a last 1 or 2
 * bytes out to a full group. The lenient decoder skips stray characters and ignores everything
 * from the first "="; the strict one skips only whitespace and refuses any text whose length,
 * characters or padding are off.
 */
#include "base/Base64.h"

#include <cstdint>
#include <string_view>

namespace tessel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit value by its place in kAlphabet, or to -1 for anything outside it,
// which the lenient decoder then skips.
int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string text;
    // Every started group of 3 bytes takes 4 characters: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16) |
                                    (std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8) |
                                    static_cast<std::uint8_t>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(group >> shift) & 63];
    }
    // rest is the 0, 1 or 2 bytes left after the full groups; for "Ma" the group is 0x4D6100,
    // whose 6-bit slices 19, 22 and 4 give "TWE" followed by one "=".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
        if (rest == 2) group |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string Base64DecodeLenient(std::string_view text) {
    std::string bytes;
    std::uint32_t group = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const int value = Value(c);
        if (value < 0) continue;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        // Four 6-bit digits fill 24 bits, exactly three bytes.
        if (++count == 4) {
            bytes += static_cast<char>((group >> 16) & 0xFF);
            bytes += static_cast<char>((group >> 8) & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Two leftover digits hold 12 bits, one byte plus 4 spare bits; three hold 18 bits, two bytes
    // plus 2 spare. "TWE" gives group 79236, then 79236 >> 10 = 77 ('M') and (79236 >> 2) & 0xFF =
    // 97 ('a'). A single leftover digit yields no byte.
    if (count == 2) {
        bytes += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        bytes += static_cast<char>((group >> 10) & 0xFF);
        bytes += static_cast<char>((group >> 2) & 0xFF);
    }
    return bytes;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string clean;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        clean += c;
    }
    // Text that is empty once whitespace is removed passes this check and decodes to an empty
    // string.
    if (clean.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        std::uint32_t v = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = clean[i + j];
            std::uint32_t digit = 0;
            if (c == '=') {
                // Padding only at the very end, at most two characters, never before a digit.
                if (i + 4 != clean.size() || j < 2) return std::nullopt;
                ++padding;
            } else {
                // A digit after an "=" in the same group is refused.
                if (padding > 0) return std::nullopt;
                const auto pos = std::string_view(kAlphabet).find(c);
                if (pos == std::string_view::npos) return std::nullopt;
                digit = static_cast<std::uint32_t>(pos);
            }
            // An "=" counts as a zero digit so the group still fills 24 bits; the padding count
            // then drops the bytes it stands for.
            v = (v << 6) | digit;
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace tessel
