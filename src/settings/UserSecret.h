#pragma once
// Secrets among the settings (the proxy password) are not kept in the settings file in the clear:
// they are enciphered with a key of this user's own, kept in a file only the user can read
// (<config>/tessel/private/settings.key, mode 0600, in a folder of mode 0700), made on the first
// secret written.
//
// A stored secret reads "{RC6-CTR}" followed by upper-case hexadecimal: an 8-byte random nonce,
// then RC6 in counter mode (block i of the keystream enciphers the nonce followed by i as a 64-bit
// little-endian number) over 8 zero bytes and the secret's UTF-8 bytes. The zero bytes tell a
// wrong key (another user's settings file, a lost key file) from a right one.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/SystemFolders.h"

namespace tessel {

using UserSecretKey = std::array<std::uint8_t, 16>;

/// Fills the span with unpredictable bytes.
using RandomBytes = std::function<void(std::span<std::uint8_t>)>;

/// Random bytes from the system's source (std::random_device).
void SystemRandomBytes(std::span<std::uint8_t> bytes);

/// This user's key file; empty when no config folder is known.
std::filesystem::path DefaultUserKeyPath(const platform::EnvironmentLookup& environment);

/// The key in the file; nothing when the file is missing or does not hold one. A key file that
/// others may read is made private again.
std::optional<UserSecretKey> LoadUserKey(const std::filesystem::path& keyFile);

/// The key in the file, made first (with its private folder) when there is none or the file is
/// damaged; nothing when it cannot be made.
std::optional<UserSecretKey> LoadOrCreateUserKey(const std::filesystem::path& keyFile, const RandomBytes& random);

/// True when the stored text carries the mark of an enciphered secret.
bool IsEncipheredSecret(std::string_view stored);

/// The stored form of `secret` (see above), with a fresh nonce from `random`.
std::string EncipherSecret(std::string_view secret, const UserSecretKey& key, const RandomBytes& random);

/// The secret back; nothing when the text is not an enciphered secret or the key is not the one it
/// was enciphered with.
std::optional<std::string> DecipherSecret(std::string_view stored, const UserSecretKey& key);

}  // namespace tessel
