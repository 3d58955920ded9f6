/*
 * Encodes and decodes form data. One shared encoder serves both public encoders and differs only
 * in which punctuation marks it keeps. There is also a decoder, and a query splitter that decodes
 * each name and value.
 */
#include "net/FormEncoding.h"

namespace tessel {
namespace {

// Maps a hexadecimal digit of either case to 0–15. The -1 for anything else lets the decoder leave
// a stray "%" as it is.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

namespace {

std::string Encode(std::string_view text, std::string_view keptMarks) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Each input byte yields at most three output bytes.
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        // The unsigned byte keeps the hex lookup within the table for bytes above 127. For
        // example, "é" in UTF-8 (0xC3 0xA9) becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != '\0' && keptMarks.find(c) != std::string_view::npos)) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return encoded;
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    return Encode(text, {});
}

std::string QueryValueEncode(std::string_view text) {
    return Encode(text, "-._~");
}

std::string UrlDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

std::vector<std::pair<std::string, std::string>> ParseFormQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const auto ampersand = query.find('&');
        const auto pair = query.substr(0, ampersand);
        query = ampersand == std::string_view::npos ? std::string_view() : query.substr(ampersand + 1);
        // Empty pairs, from "&&" or a trailing "&", are skipped.
        if (pair.empty()) continue;
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) {
            pairs.emplace_back(UrlDecode(pair), std::string());
        } else {
            // Only the first "=" splits, so "a=b=c" gives the name "a" and the value "b=c".
            pairs.emplace_back(UrlDecode(pair.substr(0, equals)), UrlDecode(pair.substr(equals + 1)));
        }
    }
    return pairs;
}

}  // namespace tessel
