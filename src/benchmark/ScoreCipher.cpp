/*
 * Wraps the report cipher in Base64 both ways and percent-encodes values for query strings.
 * Enciphering hands the cipher's output straight to Base64; deciphering first pads a short reply
 * so that the cipher sees whole blocks.
 */
#include "benchmark/ScoreCipher.h"

#include "base/Base64.h"
#include "base/ReportCipher.h"

namespace tessel {

std::optional<std::string> EncipherScoreText(std::string_view plain, std::string_view key) {
    const std::optional<std::string> cipher = ReportEncrypt(plain, key);
    if (!cipher) return std::nullopt;
    return Base64Encode(*cipher);
}

std::optional<std::string> DecipherScoreText(std::string_view base64, std::string_view key) {
    std::string cipher = Base64DecodeLenient(base64);
    if (cipher.empty()) return std::nullopt;
    // A reply cut short still deciphers block by block; the missing tail reads as zeros.
    cipher.append((8 - cipher.size() % 8) % 8, '\0');
    std::optional<std::string> plain = ReportDecrypt(cipher, key);
    if (!plain) return std::nullopt;
    // The padding zeros, and anything after the first zero, are cut off here.
    if (const auto zero = plain->find('\0'); zero != std::string::npos) plain->erase(zero);
    return plain;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace tessel
