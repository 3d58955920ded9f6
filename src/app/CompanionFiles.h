#pragma once
// The integrity check of the program's own files. The build writes a manifest into the program
// folder with the SHA-256 of every binary and companion it places there; a companion is loaded or
// started only when its bytes still match. A file that was replaced, damaged or never built by us is
// rejected.
//
// The manifest has one line per file: 64 hexadecimal digits of the SHA-256, two blanks (or a blank
// and "*"), and the file's name relative to the program folder with "/" between folders — the format
// of sha256sum, so `sha256sum -c Kestrix.manifest` in the program folder checks it too. Blank lines
// and lines starting with "#" are skipped.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/SharedLibrary.h"

namespace tessel {

/// The manifest's file name in the program folder.
inline constexpr std::string_view kManifestFileName = "Kestrix.manifest";

/// A manifest larger than this is not ours.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1024} * 1024;
/// A file larger than this is not hashed (no companion of ours comes near it).
inline constexpr std::size_t kMaxCompanionBytes = std::size_t{256} * 1024 * 1024;

class CompanionManifest {
public:
    /// The manifest in `text`; nothing when any line is malformed, a name is absolute or leaves the
    /// folder, or a name is listed twice: a damaged manifest vouches for nothing.
    static std::optional<CompanionManifest> Parse(std::string_view text);

    /// The lower-case hexadecimal SHA-256 listed for `name`; nothing when it is not listed.
    std::optional<std::string> ExpectedHash(std::string_view name) const;
    std::size_t Size() const { return m_hashes.size(); }

private:
    std::map<std::string, std::string, std::less<>> m_hashes;
};

enum class CompanionVerdict {
    Accepted,       ///< listed, and the bytes match
    NoManifest,     ///< the manifest is missing, unreadable or malformed
    OutsideFolder,  ///< the file is not inside the program folder
    NotListed,      ///< the manifest does not name the file
    Unreadable,     ///< the file is missing or cannot be read
    Mismatch        ///< the bytes differ from the ones the build wrote
};

/// A short English reason for traces and error reports.
std::string_view DescribeVerdict(CompanionVerdict verdict);

/// The lower-case hexadecimal SHA-256 of bytes, and of a regular file (nothing when unreadable).
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::optional<std::string> Sha256OfFile(const std::filesystem::path& path);

/// The verdict on a file `name` (relative to the program folder) whose bytes hash to `actualHash`
/// (nothing: unreadable), against `manifest` (null: none).
CompanionVerdict JudgeCompanion(const CompanionManifest* manifest, std::string_view name,
                                const std::optional<std::string>& actualHash);

/// The checks of one program folder; the manifest is read once, when the object is made.
class CompanionFiles {
public:
    /// Told of every rejection; the start-up sets it to end the program, as a tampered program must
    /// not run on.
    using RejectionHandler = std::function<void(const std::filesystem::path& path, CompanionVerdict verdict)>;

    explicit CompanionFiles(std::filesystem::path programFolder);

    void SetRejectionHandler(RejectionHandler handler) { m_onRejected = std::move(handler); }

    /// Checks one of the program's own files. A relative path is taken from the program folder.
    CompanionVerdict CheckCompanionFile(const std::filesystem::path& path) const;

    /// CheckCompanionFile, then loads the library; null when it is rejected or cannot be loaded.
    std::unique_ptr<platform::SharedLibrary> LoadCompanionLibrary(const std::filesystem::path& path) const;

    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }
    bool HasManifest() const { return m_manifest.has_value(); }

private:
    CompanionVerdict Check(const std::filesystem::path& path, std::filesystem::path& resolved) const;

    std::filesystem::path m_programFolder;
    std::optional<CompanionManifest> m_manifest;
    RejectionHandler m_onRejected;
};

}  // namespace tessel
