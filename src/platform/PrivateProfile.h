#pragma once
/// Private-profile (INI) files: the settings file "Kestrix.set" and the INI data files, read and
/// written the way the system's private-profile functions do it.
///
/// - Bytes pass through unchanged (the files are code page 936); names compare with ASCII letters
///   folded; the line rules are those of IniFormat.h (comments, trimming, quotes, first
///   occurrence wins).
/// - There is no cache: every call reads the file, every write rewrites it through
///   UpdateFileLocked (AtomicFile.h), so concurrent writers in threads or processes lose nothing
///   and a crash never leaves half a file.
/// - A write keeps every line it does not change byte for byte and keeps the file's line endings;
///   a new file is written with CR LF. The folder must exist.
/// - Paths are used as given (no search in a system folder for a bare name).
/// - Reads of a missing, unreadable or oversized file (see kMaxAtomicFileSize) behave as for a
///   missing section; writes to such a file fail and leave it alone.
/// Writes are traced in the "settings" category with section and key, never the value.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

/// The callers read into a 2048-byte buffer: a value is cut to this many bytes.
inline constexpr std::size_t kProfileStringLimit = 2047;

/// The value of `key` in `section`, or `defaultValue` when the file, section or key is missing.
/// One pair of quotes around the whole value is removed; the result is cut to
/// kProfileStringLimit bytes. The default loses its trailing blanks, as the system's does.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& path);

/// Sets `key` in `section` to `value`: replaced in place, added at the end of the section, or
/// added with a new "[section]" at the end of the file (created when missing). `value` nothing
/// deletes the key; `key` nothing deletes the whole section (deleting what is not there is a
/// success and creates no file). False when the file could not be written or the line would not
/// read back as this key (see IniDocument::SetValue).
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::filesystem::path& path);

/// `defaultValue` when the key is missing; else the leading decimal number of its value (with a
/// sign), 0 when the value does not start with one (an empty value included).
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& path);

/// Section names in file order (empty when the file is missing).
std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& path);

/// Key names of the section in file order, as the system lists them for a null key name.
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& path);

/// The section's lines as "key=value" (lines without '=' as they are, comments left out); empty
/// when the section is missing.
std::vector<std::string> GetPrivateProfileSection(std::string_view section, const std::filesystem::path& path);

/// Replaces the section's lines with `lines` ("key=value" each), adding the section when missing;
/// `lines` nothing deletes the section. False when the file could not be written or a line holds
/// a line break or reads as a section header.
bool WritePrivateProfileSection(std::string_view section, const std::optional<std::vector<std::string>>& lines,
                                const std::filesystem::path& path);

}  // namespace tessel::platform
