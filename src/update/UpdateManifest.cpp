/*
 * Parses, verifies and compares what the update manifest carries. ParseUpdateManifest checks the
 * text line by line, validating each field with the helpers here, and keeps the bytes before the
 * signature line. CompareVersions doubles as the version syntax check. VerifyUpdateManifest then
 * checks the signature over exactly those bytes and hands out only the fields. PublicKeyFromHex
 * turns the build's key text into a PublicKey.
 */
#include "update/UpdateManifest.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "update/UpdateCrypto.h"

namespace tessel::update {
namespace {

bool IsLowerHex(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A server path of plain characters, with no "." or ".." parts, so it cannot leave the update
// folder of the server or carry a query.
bool IsPackagePath(std::string_view path) {
    if (path.size() < 2 || path.size() > 200 || path.front() != '/') return false;
    const bool plain = std::ranges::all_of(path, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_' || c == '/';
    });
    if (!plain) return false;
    std::size_t start = 1;
    // Using <= catches a trailing slash: "/update/" yields an empty last part and is refused, like
    // "//" in the middle.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Unlike IsLowerHex this accepts upper case as well; it serves only the key.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<UnverifiedManifest> ParseUpdateManifest(std::string_view text) {
    if (text.size() > kMaxManifestBytes) return std::nullopt;
    UnverifiedManifest result;
    bool haveVersion = false;
    bool haveSize = false;
    bool haveHash = false;
    bool havePackage = false;
    bool haveSignature = false;
    std::size_t position = 0;
    bool first = true;
    while (position < text.size()) {
        const auto end = text.find('\n', position);
        if (end == std::string_view::npos) return std::nullopt;  // every line ends with a line break
        const auto line = text.substr(position, end - position);
        const auto lineStart = position;
        position = end + 1;
        // A line after the signature, even an empty one, fails, so the signature line is always
        // the last.
        if (haveSignature) return std::nullopt;  // nothing after the signature
        if (first) {
            if (line != kManifestFirstLine) return std::nullopt;
            first = false;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const auto key = line.substr(0, equals);
        const auto value = line.substr(equals + 1);
        // A repeated key fails its have-test and falls into the final else, so every field appears
        // at most once.
        if (key == "version" && !haveVersion) {
            // Comparing the version with itself succeeds only when it is a dotted list of numbers.
            if (!CompareVersions(value, value)) return std::nullopt;
            result.manifest.version = std::string(value);
            haveVersion = true;
        } else if (key == "size" && !haveSize) {
            std::uint64_t size = 0;
            const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), size);
            // The whole value must be the digits of a number from 1 to kMaxPackageBytes: "48213"
            // passes, while "+5", "0" and "12a" fail.
            if (error != std::errc() || stop != value.data() + value.size() || value.empty() || size == 0 ||
                size > kMaxPackageBytes) {
                return std::nullopt;
            }
            result.manifest.size = size;
            haveSize = true;
        } else if (key == "sha256" && !haveHash) {
            if (value.size() != 64 || !IsLowerHex(value)) return std::nullopt;
            result.manifest.sha256 = std::string(value);
            haveHash = true;
        } else if (key == "package" && !havePackage) {
            if (!IsPackagePath(value)) return std::nullopt;
            result.manifest.package = std::string(value);
            havePackage = true;
        } else if (key == "signature") {
            const auto signature = DecodeBase64(value);
            // The value must decode to exactly 64 bytes, which in padded base64 is 88 characters.
            if (!signature || signature->size() != result.signature.size()) return std::nullopt;
            std::copy(signature->begin(), signature->end(), result.signature.begin());
            // The signed text is every byte before the signature line, including the previous
            // line's break.
            result.signedText = std::string(text.substr(0, lineStart));
            haveSignature = true;
        } else {
            return std::nullopt;
        }
    }
    // An empty text, or one lacking any field, never sets all flags and fails.
    if (!(haveVersion && haveSize && haveHash && havePackage && haveSignature)) return std::nullopt;
    return result;
}

std::optional<UpdateManifest> VerifyUpdateManifest(std::string_view text, const PublicKey& key) {
    auto parsed = ParseUpdateManifest(text);
    if (!parsed || !VerifyEd25519(key, parsed->signedText, parsed->signature)) return std::nullopt;
    return std::move(parsed->manifest);
}

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
    auto split = [](std::string_view text) -> std::optional<std::vector<std::uint32_t>> {
        // A part must be all decimal digits fitting 32 bits: "2..1", "2." and "2.-1" fail, as does
        // text over 64 characters.
        if (text.empty() || text.size() > 64) return std::nullopt;
        std::vector<std::uint32_t> parts;
        std::size_t start = 0;
        while (true) {
            const auto end = std::min(text.find('.', start), text.size());
            const auto part = text.substr(start, end - start);
            std::uint32_t value = 0;
            const auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), value);
            if (part.empty() || error != std::errc() || stop != part.data() + part.size()) return std::nullopt;
            parts.push_back(value);
            if (end == text.size()) break;
            start = end + 1;
        }
        return parts;
    };
    const auto left = split(a);
    const auto right = split(b);
    if (!left || !right) return std::nullopt;
    const std::size_t count = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t x = i < left->size() ? (*left)[i] : 0;
        const std::uint32_t y = i < right->size() ? (*right)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
    PublicKey key{};
    if (hex.size() != key.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Two digits make one byte, high first: "a7" gives 167.
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

}  // namespace tessel::update
