/*
 * Enciphers user secrets with a random per-user key kept as hex text in a private key file.
 * LoadOrCreateUserKey reads that file. When there is no valid key, it makes the folder owner-only,
 * writes a fresh key under the file's lock and reads it back. EncipherSecret XORs eight zero check
 * bytes plus the secret with an Rc6 counter-mode keystream under a new nonce, and stores the mark,
 * nonce and result as hex. DecipherSecret reverses this and rejects text whose check bytes do not
 * come back as zero.
 */
#include "settings/UserSecret.h"

#include <algorithm>
#include <random>
#include <system_error>

#include "base/Log.h"
#include "base/Rc6.h"
#include "platform/AtomicFile.h"

namespace tessel {
namespace {

constexpr std::string_view kMark = "{RC6-CTR}";
constexpr std::size_t kNonceSize = 8;
// Zero bytes placed before the secret; after deciphering, a nonzero one among them shows that the
// key or the stored text does not match.
constexpr std::size_t kCheckSize = 8;
// A key file is 32 digits and a line break; anything much larger is not ours.
constexpr std::size_t kMaxKeyFileSize = 256;

constexpr std::filesystem::perms kPrivateFolder = std::filesystem::perms::owner_all;
constexpr std::filesystem::perms kPrivateFile =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two uppercase digits per byte, high nibble first: byte 0x3A gives "3A".
std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

// Accepts either case; an odd length or any non-hex character gives nullopt, so "3a" gives the
// byte 58 but "3g" gives nothing.
std::optional<std::string> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::optional<UserSecretKey> ParseKeyFile(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    const auto bytes = FromHex(text);
    // Only exactly the key's size in bytes makes a key; a shorter or longer hex run is rejected.
    if (!bytes || bytes->size() != UserSecretKey().size()) return std::nullopt;
    UserSecretKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

// XORs the keystream of (key, nonce) into `data`; enciphering and deciphering are the same.
void ApplyKeystream(std::string& data, const UserSecretKey& key, std::span<const std::uint8_t, kNonceSize> nonce) {
    const Rc6 cipher(key);
    Rc6::Block counter{};
    std::copy(nonce.begin(), nonce.end(), counter.begin());
    for (std::size_t offset = 0; offset < data.size(); offset += Rc6::kBlockSize) {
        const std::uint64_t index = offset / Rc6::kBlockSize;
        // The counter is the nonce followed by the block index as little-endian bytes, so each
        // data block gets its own keystream block; with 16-byte blocks, 20 bytes of data use
        // indexes 0 and 1 and only 4 bytes of the second.
        for (std::size_t i = 0; i < 8; ++i) counter[kNonceSize + i] = static_cast<std::uint8_t>(index >> (8 * i));
        const Rc6::Block stream = cipher.EncryptBlock(counter);
        for (std::size_t i = 0; i < Rc6::kBlockSize && offset + i < data.size(); ++i) {
            data[offset + i] = static_cast<char>(static_cast<std::uint8_t>(data[offset + i]) ^ stream[i]);
        }
    }
}

}  // namespace

void SystemRandomBytes(std::span<std::uint8_t> bytes) {
    std::random_device source;
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(source());
}

std::filesystem::path DefaultUserKeyPath(const platform::EnvironmentLookup& environment) {
    const std::filesystem::path config = platform::SpecialFolderPath(platform::SpecialFolder::Config, environment);
    if (config.empty()) return {};
    return config / "tessel" / "private" / "settings.key";
}

std::optional<UserSecretKey> LoadUserKey(const std::filesystem::path& keyFile) {
    if (keyFile.empty()) return std::nullopt;
    const auto text = platform::ReadWholeFile(keyFile, kMaxKeyFileSize);
    if (!text) return std::nullopt;
    std::error_code error;
    const auto status = std::filesystem::status(keyFile, error);
    // A key file with any permission beyond owner read and write is narrowed to exactly those; a
    // failure there is ignored and the key is still parsed.
    if (!error && (status.permissions() & ~kPrivateFile) != std::filesystem::perms::none) {
        std::filesystem::permissions(keyFile, kPrivateFile, std::filesystem::perm_options::replace, error);
    }
    return ParseKeyFile(*text);
}

std::optional<UserSecretKey> LoadOrCreateUserKey(const std::filesystem::path& keyFile, const RandomBytes& random) {
    if (keyFile.empty()) return std::nullopt;
    if (auto key = LoadUserKey(keyFile)) return key;

    // The folder is private before the key is written into it, so the key is never readable by
    // others, not even for a moment.
    const std::filesystem::path folder = keyFile.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::nullopt;
    std::filesystem::permissions(folder, kPrivateFolder, std::filesystem::perm_options::replace, error);
    if (error) return std::nullopt;

    // Under the file's lock: two processes making the key at once agree on one.
    const bool written = platform::UpdateFileLocked(
        keyFile,
        [&](const std::optional<std::string>& old) -> std::optional<std::string> {
            // A valid key already in the file, such as one another process has just written, is
            // kept rather than replaced.
            if (old && ParseKeyFile(*old)) return std::nullopt;
            UserSecretKey key{};
            random(key);
            std::string text = ToHex(key) + "\n";
            // The local copy is wiped once its text exists; the key returned is the one reloaded
            // from the file afterwards, whichever process wrote it.
            std::fill(key.begin(), key.end(), std::uint8_t{0});
            return text;
        },
        kMaxKeyFileSize);
    if (!written) return std::nullopt;
    std::filesystem::permissions(keyFile, kPrivateFile, std::filesystem::perm_options::replace, error);
    if (error) return std::nullopt;
    TESSEL_TRACE("settings", "made the user key file " << keyFile);
    return LoadUserKey(keyFile);
}

bool IsEncipheredSecret(std::string_view stored) {
    return stored.starts_with(kMark);
}

std::string EncipherSecret(std::string_view secret, const UserSecretKey& key, const RandomBytes& random) {
    std::array<std::uint8_t, kNonceSize> nonce{};
    // A fresh nonce on each call, so the same secret enciphers differently each time; "abc" gives
    // the mark, 16 hex digits of nonce and 22 of data.
    random(nonce);
    std::string data(kCheckSize, '\0');
    data.append(secret);
    ApplyKeystream(data, key, nonce);
    return std::string(kMark) + ToHex(nonce) +
           ToHex(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::optional<std::string> DecipherSecret(std::string_view stored, const UserSecretKey& key) {
    if (!IsEncipheredSecret(stored)) return std::nullopt;
    auto bytes = FromHex(stored.substr(kMark.size()));
    // The nonce and the check bytes must both be present, so fewer than 32 hex digits after the
    // mark are rejected.
    if (!bytes || bytes->size() < kNonceSize + kCheckSize) return std::nullopt;
    std::array<std::uint8_t, kNonceSize> nonce{};
    std::copy_n(bytes->begin(), kNonceSize, nonce.begin());
    std::string data = bytes->substr(kNonceSize);
    ApplyKeystream(data, key, nonce);
    // find_first_not_of gives npos when every byte is zero, so only a nonzero byte inside the
    // check area rejects the text; an empty secret passes.
    if (data.find_first_not_of('\0') < kCheckSize) return std::nullopt;
    return data.substr(kCheckSize);
}

}  // namespace tessel
