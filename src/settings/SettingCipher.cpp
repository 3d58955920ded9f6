/*
 * Enciphering converts UTF-8 text to code page 936 bytes and pads them to 16-byte blocks. Each
 * block is enciphered with Rc6 under the key and written as upper-case hex. Deciphering reverses
 * this one 32-character group at a time and cuts each block at its first zero byte. Key parsing
 * shares the hex digit reader.
 */
#include "settings/SettingCipher.h"

#include <algorithm>
#include <cstddef>

#include "base/Rc6.h"
#include "base/TextCodec.h"

namespace tessel {
namespace {

// Each byte takes two digits, so one block is 32 characters.
constexpr std::size_t kHexBlockLength = 2 * Rc6::kBlockSize;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Fills the block from the pairs of `digits`, stopping at the first pair that is not two digits.
Rc6::Block ReadHexBlock(std::string_view digits) {
    Rc6::Block block{};
    // The loop stops after 16 bytes or when fewer than two characters remain: a 31-character group
    // gives 15 bytes, and the 16th stays zero.
    for (std::size_t i = 0; i < block.size() && 2 * i + 1 < digits.size(); ++i) {
        const int high = HexDigitValue(digits[2 * i]);
        const int low = HexDigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) break;
        block[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return block;
}

}  // namespace

std::string EncryptSettingValue(std::string_view text, const SettingCipherKey& key) {
    // With no NUL, find returns npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    const std::string bytes = Utf8ToCp936(text);
    // Empty bytes return early, before any cipher is made.
    if (bytes.empty()) return {};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const Rc6 cipher(key);
    std::string result;
    // A 20-byte text needs 2 blocks, so 64 digits are reserved.
    result.reserve((bytes.size() + Rc6::kBlockSize - 1) / Rc6::kBlockSize * kHexBlockLength);
    for (std::size_t offset = 0; offset < bytes.size(); offset += Rc6::kBlockSize) {
        Rc6::Block block{};
        // The last block takes the remainder: with 20 bytes, the second block gets 4 bytes and 12
        // zero bytes.
        const std::size_t count = std::min(Rc6::kBlockSize, bytes.size() - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, block.begin());
        for (const std::uint8_t byte : cipher.EncryptBlock(block)) {
            // The high nibble goes first, from an upper-case table.
            result.push_back(kDigits[byte >> 4]);
            result.push_back(kDigits[byte & 0x0F]);
        }
    }
    return result;
}

std::string DecryptSettingValue(std::string_view text, const SettingCipherKey& key) {
    if (text.empty()) return {};
    const Rc6 cipher(key);
    std::string bytes;
    // The last group may be shorter than 32 characters, and substr then gives what is left.
    for (std::size_t offset = 0; offset < text.size(); offset += kHexBlockLength) {
        const Rc6::Block plain = cipher.DecryptBlock(ReadHexBlock(text.substr(offset, kHexBlockLength)));
        // A zero byte ends the block's text, but later blocks are still appended; a block with no
        // zero byte adds all 16 bytes.
        const auto length =
            static_cast<std::size_t>(std::find(plain.begin(), plain.end(), std::uint8_t{0}) - plain.begin());
        bytes.append(reinterpret_cast<const char*>(plain.data()), length);
    }
    return Cp936ToUtf8(bytes);
}

std::optional<SettingCipherKey> ParseSettingCipherKey(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // After trimming, the text must be exactly 32 characters, so any other length is rejected
    // before any digit is read.
    if (text.size() != kHexBlockLength) return std::nullopt;
    SettingCipherKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

}  // namespace tessel
