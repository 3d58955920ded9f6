/*
 * Enciphers and deciphers report data with Blowfish in CBC mode and the fixed vector
 * kReportCipherIv, zero-padding plaintext to 8-byte blocks. The key text is copied into a key of
 * 16, 24 or 32 bytes, zero-filled when the text is shorter and cut when it is longer. The cipher
 * is fetched once from a library context holding the legacy provider and shared by all calls,
 * while each call gets its own cipher context.
 */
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

// Blowfish sits in the legacy provider. It is loaded into a library context of its own, so the
// rest of the process (TLS, signatures) keeps OpenSSL's defaults.
const EVP_CIPHER* Blowfish() {
    // Fetched once, on the first call; if the context, provider or cipher cannot be had it stays
    // null and every Run returns nothing.
    static const EVP_CIPHER* cipher = []() -> const EVP_CIPHER* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (context == nullptr || OSSL_PROVIDER_load(context, "legacy") == nullptr) return nullptr;
        return EVP_CIPHER_fetch(context, "BF-CBC", nullptr);
    }();
    return cipher;
}

// 10 characters give 16, 20 give 24, and anything over 24 gives 32.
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
    // A 40-character text contributes only its first 32 bytes.
    for (std::size_t i = 0; i < keySize && i < keyText.size(); ++i) key[i] = static_cast<unsigned char>(keyText[i]);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    std::optional<std::string> result;
    const auto* iv = reinterpret_cast<const unsigned char*>(kReportCipherIv.data());
    // The key length is set between the two init calls, before the key itself is given.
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
    // Runs on every path, so the key copy is cleared whether or not ciphering succeeded.
    OPENSSL_cleanse(key.data(), key.size());
    return result;
}

}  // namespace

std::optional<std::string> ReportEncrypt(std::string_view plain, std::string_view keyText) {
    std::string padded(plain);
    // 13 bytes grow to 16, and an empty text becomes one block of 8 zero bytes.
    if (padded.empty() || padded.size() % kBlock != 0) padded.resize((padded.size() / kBlock + 1) * kBlock, '\0');
    auto result = Run(padded, keyText, true);
    OPENSSL_cleanse(padded.data(), padded.size());
    return result;
}

std::optional<std::string> ReportDecrypt(std::string_view cipher, std::string_view keyText) {
    // An empty input is refused here, though Run would accept it.
    if (cipher.empty()) return std::nullopt;
    return Run(cipher, keyText, false);
}

}  // namespace tessel
