#pragma once
// The signed description of a program update that the update server publishes: which version, and
// the package's address, size and SHA-256. It is a short text; its last line is the Ed25519
// signature (base64) of every byte before that line:
//
//   Tessel update
//   version=2.1.0.3
//   size=48213
//   sha256=<64 lower-case hex digits>
//   package=/update/Tessel-2.1.0.3.tar.gz
//   signature=<base64 of 64 bytes>
//
// Nothing of a manifest is used before its signature has been checked with the public key built
// into the program.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel::update {

inline constexpr std::string_view kManifestFirstLine = "Tessel update";
inline constexpr std::size_t kMaxManifestBytes = 4096;
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;

using PublicKey = std::array<std::uint8_t, 32>;

struct UpdateManifest {
    std::string version;
    std::uint64_t size = 0;
    std::string sha256;   ///< 64 lower-case hex digits
    std::string package;  ///< an absolute path on the update server
};

/// A manifest read but not yet checked: its fields, the signed bytes and the signature.
struct UnverifiedManifest {
    UpdateManifest manifest;
    std::string signedText;
    std::array<std::uint8_t, 64> signature{};
};

/// Reads the manifest's form strictly: the first line, each field once, the signature last;
/// nothing when any of it is wrong.
std::optional<UnverifiedManifest> ParseUpdateManifest(std::string_view text);

/// The manifest when its form and its signature by `key` are right; nothing otherwise.
std::optional<UpdateManifest> VerifyUpdateManifest(std::string_view text, const PublicKey& key);

/// -1, 0 or 1 as version `a` ("2.1.0.3") is older than, equal to or newer than `b`; missing parts
/// count as 0. Nothing when either is not a dotted list of numbers.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

/// A key of 64 hex digits; nothing when the text is not one.
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);

}  // namespace tessel::update
