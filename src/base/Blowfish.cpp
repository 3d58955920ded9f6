/*
 * Enciphers and deciphers with Blowfish in CBC mode through OpenSSL, zero-padding plaintext to
 * 8-byte blocks itself and turning OpenSSL's own padding off. One library context holding the
 * legacy and default providers is built on first use and shared by every call. Run checks the key,
 * vector and length, fetches the cipher from that context and processes the whole message in one
 * pass. Encryption wipes its padded copy of the plaintext afterwards.
 */
#include "base/Blowfish.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

namespace tessel {
namespace {

// Blowfish lives in OpenSSL's legacy provider. It is loaded into a library context of our own, so
// the rest of the process keeps OpenSSL's defaults, and both are freed when the process ends.
class CipherContext {
public:
    CipherContext() : m_context(OSSL_LIB_CTX_new()) {
        if (m_context == nullptr) return;
        m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
        m_default = OSSL_PROVIDER_load(m_context, "default");
    }
    ~CipherContext() {
        if (m_legacy != nullptr) OSSL_PROVIDER_unload(m_legacy);
        if (m_default != nullptr) OSSL_PROVIDER_unload(m_default);
        if (m_context != nullptr) OSSL_LIB_CTX_free(m_context);
    }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;

    // Hands out the context only when both providers loaded, so a failed load shows up as a null
    // context and Run refuses to work.
    OSSL_LIB_CTX* Get() const { return m_legacy != nullptr && m_default != nullptr ? m_context : nullptr; }

private:
    OSSL_LIB_CTX* m_context;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
};

OSSL_LIB_CTX* Context() {
    // A function-local static: built once on the first call, even when several threads arrive
    // together, and destroyed at process exit.
    static const CipherContext context;
    return context.Get();
}

std::optional<std::string> Run(std::string_view input, std::string_view key, std::string_view iv, bool encrypt) {
    OSSL_LIB_CTX* library = Context();
    // Blowfish takes keys of 1 to 56 bytes; with padding off, the input must already consist of
    // whole 8-byte blocks.
    if (key.empty() || key.size() > 56 || iv.size() != 8 || input.size() % 8 != 0 || library == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(library, "BF-CBC", nullptr),
                                                                   &EVP_CIPHER_free);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !context) return std::nullopt;
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    // The key length is set before the key, or Blowfish would take only its first 16 bytes.
    if (EVP_CipherInit_ex2(context.get(), cipher.get(), nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.size())) != 1 ||
        EVP_CipherInit_ex2(context.get(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return std::nullopt;
    }
    // The extra block leaves room for anything EVP_CipherFinal_ex writes; with padding off it
    // writes nothing, and the resize below trims the string to the bytes actually produced.
    std::string output(input.size() + 8, '\0');
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) {
        return std::nullopt;
    }
    output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return output;
}

}  // namespace

std::optional<std::string> BlowfishCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
    std::string padded(plain);
    // 13 bytes grow to 16, 16 stay 16, and an empty text becomes 8 zero bytes, so every call
    // enciphers at least one block.
    if (padded.empty() || padded.size() % 8 != 0) padded.resize((padded.size() / 8 + 1) * 8, '\0');
    auto result = Run(padded, key, iv, true);
    OPENSSL_cleanse(padded.data(), padded.size());
    return result;
}

std::optional<std::string> BlowfishCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
    // Run would accept an empty input, since 0 is a multiple of 8; here it is refused.
    if (cipher.empty()) return std::nullopt;
    return Run(cipher, key, iv, false);
}

}  // namespace tessel
