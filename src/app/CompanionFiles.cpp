/*
 * Checks the program's own files against a manifest of SHA-256 digests before they are trusted.
 * The CompanionFiles constructor reads and parses the manifest once. Check then resolves a path
 * with links followed, turns it into a folder-relative name, looks that name up, hashes the file
 * with OpenSSL and compares lower-case hex digests through JudgeCompanion. Every verdict other
 * than Accepted is traced and passed to the rejection handler, if one is set. LoadCompanionLibrary
 * opens the resolved path that Check hashed, not the path it was given.
 */
#include "app/CompanionFiles.h"

#include <openssl/evp.h>

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "platform/AtomicFile.h"

namespace tessel {
namespace {

// A SHA-256 digest is 32 bytes, and each byte takes two hex digits.
constexpr std::size_t kSha256HexLength = 64;

// Frees the digest context in Sha256OfFile on every early return.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { ::EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// The high nibble comes first, so byte 0xA7 becomes "a7".
std::string ToHex(std::span<const unsigned char> bytes) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

// Upper-case A–F are folded before the digit test. A manifest written in either case therefore
// compares equal to ToHex output, which is always lower-case. Any other length, or any non-hex
// character, gives nothing.
std::optional<std::string> LowerHexDigest(std::string_view text) {
    if (text.size() != kSha256HexLength) return std::nullopt;
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return lower;
}

// A name stays inside the folder: relative, no empty, "." or ".." parts.
bool IsFolderRelativeName(std::string_view name) {
    // The empty-part test also rejects "a//b" and a trailing "a/". For example, "lib/x.so" passes,
    // while "lib/../x" stops at "..".
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    while (true) {
        const auto slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        name.remove_prefix(slash + 1);
    }
}

std::optional<std::string> ReadManifestText(const std::filesystem::path& path) {
    return platform::ReadWholeFile(path, kMaxManifestBytes);
}

}  // namespace

std::optional<CompanionManifest> CompanionManifest::Parse(std::string_view text) {
    CompanionManifest manifest;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Stripping the carriage return lets manifests with CRLF line endings parse.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // A line must be longer than the digest plus separator, so the name is never empty.
        if (line.size() <= kSha256HexLength + 2) return std::nullopt;
        const auto hash = LowerHexDigest(line.substr(0, kSha256HexLength));
        // Both separators used by sha256sum are allowed: two blanks for text mode, and blank plus
        // "*" for binary mode.
        const std::string_view separator = line.substr(kSha256HexLength, 2);
        const std::string_view name = line.substr(kSha256HexLength + 2);
        if (!hash || (separator != "  " && separator != " *") || !IsFolderRelativeName(name)) return std::nullopt;
        // A repeated name refuses the whole manifest rather than picking one entry.
        if (!manifest.m_hashes.emplace(std::string(name), *hash).second) return std::nullopt;
    }
    return manifest;
}

std::optional<std::string> CompanionManifest::ExpectedHash(std::string_view name) const {
    const auto found = m_hashes.find(name);
    // The lookup uses std::less<>, so a string_view is found without building a string.
    if (found == m_hashes.end()) return std::nullopt;
    return found->second;
}

std::string_view DescribeVerdict(CompanionVerdict verdict) {
    switch (verdict) {
        case CompanionVerdict::Accepted:
            return "accepted";
        case CompanionVerdict::NoManifest:
            return "no valid manifest in the program folder";
        case CompanionVerdict::OutsideFolder:
            return "not inside the program folder";
        case CompanionVerdict::NotListed:
            return "not listed in the manifest";
        case CompanionVerdict::Unreadable:
            return "missing or unreadable";
        case CompanionVerdict::Mismatch:
            return "contents differ from the manifest";
    }
    // Reached only when the verdict holds a value outside the listed enumerators.
    return "unknown";
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // A failed digest yields an empty string rather than a partial one.
    if (!::EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, ::EVP_sha256(), nullptr)) return {};
    return ToHex(std::span(digest.data(), length));
}

std::optional<std::string> Sha256OfFile(const std::filesystem::path& path) {
    std::error_code error;
    // Directories, missing paths and filesystem errors all give nothing, which JudgeCompanion
    // reports as Unreadable.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    // A companion is a few megabytes; anything beyond the limit is not one of ours.
    const auto bytes = platform::ReadWholeFile(path, kMaxCompanionBytes);
    if (!bytes) return std::nullopt;
    const DigestContext context(::EVP_MD_CTX_new());
    if (!context || !::EVP_DigestInit_ex(context.get(), ::EVP_sha256(), nullptr)) return std::nullopt;
    // The update is skipped for an empty file; Final still produces the empty-input digest.
    if (!bytes->empty() && !::EVP_DigestUpdate(context.get(), bytes->data(), bytes->size())) return std::nullopt;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!::EVP_DigestFinal_ex(context.get(), digest.data(), &length)) return std::nullopt;
    return ToHex(std::span(digest.data(), length));
}

CompanionVerdict JudgeCompanion(const CompanionManifest* manifest, std::string_view name,
                                const std::optional<std::string>& actualHash) {
    // Checks run in this order, so a file that is not listed is reported NotListed even if it
    // could not be read.
    if (!manifest) return CompanionVerdict::NoManifest;
    const auto expected = manifest->ExpectedHash(name);
    if (!expected) return CompanionVerdict::NotListed;
    if (!actualHash) return CompanionVerdict::Unreadable;
    return *actualHash == *expected ? CompanionVerdict::Accepted : CompanionVerdict::Mismatch;
}

CompanionFiles::CompanionFiles(std::filesystem::path programFolder) : m_programFolder(std::move(programFolder)) {
    if (const auto text = ReadManifestText(m_programFolder / kManifestFileName)) {
        m_manifest = CompanionManifest::Parse(*text);
    }
    if (!m_manifest) TESSEL_TRACE("app", "no valid " << kManifestFileName << " in " << m_programFolder.string());
}

CompanionVerdict CompanionFiles::CheckCompanionFile(const std::filesystem::path& path) const {
    std::filesystem::path resolved;
    return Check(path, resolved);
}

CompanionVerdict CompanionFiles::Check(const std::filesystem::path& path, std::filesystem::path& resolved) const {
    const std::filesystem::path file = path.is_relative() ? m_programFolder / path : path;
    // When no manifest was parsed, the verdict stays NoManifest, so every file is rejected.
    auto verdict = CompanionVerdict::NoManifest;
    std::string name;
    if (m_manifest) {
        // Links are followed first, so a link inside the folder to a file elsewhere is outside.
        std::error_code folderError;
        std::error_code fileError;
        const auto folder = std::filesystem::weakly_canonical(m_programFolder, folderError);
        resolved = std::filesystem::weakly_canonical(file, fileError);
        // lexically_relative returns "../…" for a file outside the folder and "." for the folder
        // itself, and IsFolderRelativeName rejects both. For example, folder /opt/app with
        // resolved /opt/other/x gives "../other/x", which is OutsideFolder.
        const auto relative = resolved.lexically_relative(folder);
        name = relative.generic_string();
        if (folderError || fileError || relative.empty() || !IsFolderRelativeName(name)) {
            verdict = CompanionVerdict::OutsideFolder;
        } else if (!m_manifest->ExpectedHash(name)) {
            verdict = CompanionVerdict::NotListed;
        } else {
            // JudgeCompanion repeats the lookup; here it only decides between Unreadable, Mismatch
            // and Accepted.
            verdict = JudgeCompanion(&*m_manifest, name, Sha256OfFile(resolved));
        }
    }
    if (verdict == CompanionVerdict::Accepted) return verdict;
    // The trace shows the unresolved path, joined to the folder when it was relative.
    TESSEL_TRACE("app", "companion " << file.string() << " rejected: " << DescribeVerdict(verdict));
    if (m_onRejected) m_onRejected(file, verdict);
    return verdict;
}

std::unique_ptr<platform::SharedLibrary> CompanionFiles::LoadCompanionLibrary(const std::filesystem::path& path) const {
    // The library is loaded from the very path whose bytes were checked, links already followed.
    std::filesystem::path resolved;
    // resolved is set only when a manifest exists. Without one, Check returns NoManifest and
    // nothing is opened.
    if (Check(path, resolved) != CompanionVerdict::Accepted) return nullptr;
    return platform::SharedLibrary::Open(resolved);
}

}  // namespace tessel
