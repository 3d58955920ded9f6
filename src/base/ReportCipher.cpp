#include "base/ReportCipher.h"

#include <array>
#include <memory>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace tessel {
namespace {

constexpr std::size_t kBlock = 8;

// The legacy provider holds Blowfish; the default one stays loaded beside it for everything else.
const EVP_CIPHER* Blowfish() {
    static const EVP_CIPHER* cipher = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return static_cast<const EVP_CIPHER*>(EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr));
    }();
    return cipher;
}

std::size_t KeySize(std::size_t textLength) {
    if (textLength <= 16) return 16;
    if (textLength > 24) return 32;
    return 24;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<std::string> Run(std::string_view input, std::string_view keyText, bool encrypt) {
    const EVP_CIPHER* cipher = Blowfish();
    if (cipher == nullptr || input.size() % kBlock != 0) return std::nullopt;
    std::array<unsigned char, 32> key{};
    const std::size_t keySize = KeySize(keyText.size());
    for (std::size_t i = 0; i < keySize && i < keyText.size(); ++i) key[i] = static_cast<unsigned char>(keyText[i]);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    std::optional<std::string> result;
    const auto* iv = reinterpret_cast<const unsigned char*>(kReportCipherIv.data());
    if (ctx && EVP_CipherInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(keySize)) == 1 &&
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1) {
        std::string out(input.size() + kBlock, '\0');
        int written = 0;
        int tail = 0;
        auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
        if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(input.data()),
                             static_cast<int>(input.size())) == 1 &&
            EVP_CipherFinal_ex(ctx.get(), outBytes + written, &tail) == 1) {
            out.resize(static_cast<std::size_t>(written + tail));
            result = std::move(out);
        }
    }
    OPENSSL_cleanse(key.data(), key.size());
    return result;
}

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::optional<std::string> ReportEncrypt(std::string_view plain, std::string_view keyText) {
    std::string padded(plain);
    if (padded.empty() || padded.size() % kBlock != 0) padded.resize((padded.size() / kBlock + 1) * kBlock, '\0');
    auto result = Run(padded, keyText, true);
    OPENSSL_cleanse(padded.data(), padded.size());
    return result;
}

std::optional<std::string> ReportDecrypt(std::string_view cipher, std::string_view keyText) {
    if (cipher.empty()) return std::nullopt;
    return Run(cipher, keyText, false);
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto v = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 0x3F];
        out += kAlphabet[(v >> 12) & 0x3F];
        out += rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string clean;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        clean += c;
    }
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
                if (padding > 0) return std::nullopt;
                const auto pos = kAlphabet.find(c);
                if (pos == std::string_view::npos) return std::nullopt;
                digit = static_cast<std::uint32_t>(pos);
            }
            v = (v << 6) | digit;
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace tessel
