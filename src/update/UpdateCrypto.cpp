/*
 * Wraps OpenSSL for the update checks: a one-shot Ed25519 verification, a streamed SHA-256 of a
 * file with its byte count, and a strict base64 decoder used for manifest signatures. Each returns
 * false or nothing on any failure rather than a partial result.
 */
#include "update/UpdateCrypto.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace tessel::update {

bool VerifyEd25519(std::span<const std::uint8_t> publicKey, std::string_view message,
                   std::span<const std::uint8_t> signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null and the whole message is
    // verified in one EVP_DigestVerify call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<FileDigest> DigestFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    FileDigest digest;
    std::array<char, std::size_t{64} * 1024> buffer{};
    // Reads 64 KiB at a time; the last short read still counts through gcount, and reaching end of
    // file sets failbit, ending the loop.
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto got = in.gcount();
        if (got <= 0) break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
        digest.size += static_cast<std::uint64_t>(got);
    }
    // Only badbit means a real read error; the failbit left by end of file is expected.
    if (in.bad()) return std::nullopt;
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), bytes.data(), &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two digits, high nibble first: 0xA7 gives "a7".
        digest.sha256 += kHex[bytes[i] >> 4];
        digest.sha256 += kHex[bytes[i] & 15];
    }
    return digest;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint32_t accumulator = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=' && i + 2 >= text.size()) {
            // Padding only in the last two places.
            value = 0;
            ++padding;
        }
        if (value < 0) return std::nullopt;
        // After a '=' only '=' may follow, so padding can't sit before data.
        if (padding > 0 && c != '=') return std::nullopt;
        // Each character adds six bits; after the fourth, the 24 bits split into three bytes,
        // highest first, and the accumulator restarts.
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> 16));
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> 8));
            bytes.push_back(static_cast<std::uint8_t>(accumulator));
            accumulator = 0;
        }
    }
    // Each '=' stands for one dropped byte: a final group with "==" carries one real byte, with
    // "=" two.
    bytes.resize(bytes.size() - padding);
    return bytes;
}

}  // namespace tessel::update
