#pragma once
// The checks of an update: Ed25519 signatures and SHA-256 digests (OpenSSL).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::update {

/// True when `signature` is `publicKey`'s Ed25519 signature of `message`.
bool VerifyEd25519(std::span<const std::uint8_t> publicKey, std::string_view message,
                   std::span<const std::uint8_t> signature);

/// SHA-256 of the file as lower-case hex, with its size; nothing when it cannot be read.
struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;
};
std::optional<FileDigest> DigestFile(const std::filesystem::path& path);

/// Strict base64 (no line breaks, padding as needed); nothing on any other character.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace tessel::update
