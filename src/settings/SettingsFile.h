#pragma once
// Typed access to an INI settings file such as "Kestrix.set": the program's UTF-8 text on this
// side, code page 936 bytes in the file.
//
// Every read goes to the file (there is no cache). A missing file, section or key, or a value that
// is not valid for its type, gives the caller's default. Strings are read up to 2047 bytes, never
// ending in half a double-byte character.
//
// Every write rewrites the file atomically under its lock (AtomicFile.h), so threads and processes
// that write at the same time lose nothing. A write is refused (false, file unchanged) when the
// folder is missing or not writable, or the value would not read back as written: a line break, a
// character code page 936 cannot hold, or more than 2047 bytes. Values with blanks at either end
// or enclosed in quotes are written in double quotes so that they read back exactly.
//
// WriteGroup gathers writes into one rewrite: either all of them reach the file or none does.
// Writes are traced in the "settings" category with section and key, never the value.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return m_path; }

    /// The stored text of the key; nothing when the file, section or key is missing.
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;

    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
    std::chrono::year_month_day ReadDate(std::string_view section, std::string_view key,
                                         std::chrono::year_month_day defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    /// Key names of the section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    /// Section names in file order.
    std::vector<std::string> ReadSections() const;

    /// Stores `value` as the key's text (quoted where needed, see above).
    bool WriteValue(std::string_view section, std::string_view key, std::string_view value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    bool WriteFloat(std::string_view section, std::string_view key, double value);
    bool WriteDate(std::string_view section, std::string_view key, std::chrono::year_month_day value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    /// Removing what is not there succeeds and creates no file.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    /// Fails a write the caller could not prepare (a secret without its key): false at once, and
    /// inside a group the whole group is dropped.
    bool RefuseWrite(std::string_view section, std::string_view key);

    /// Runs `writes`; the writes it makes on this object are held and then written in one atomic
    /// rewrite. True when all of them were written; when one is refused, or `writes` throws, none
    /// is. Reads inside the group see the file as it was before the group. Groups may nest: the
    /// outermost one writes.
    bool WriteGroup(const std::function<void()>& writes);

    /// Runs `writes` as one rewrite like WriteGroup, for values that do not depend on each other: a
    /// write that is refused is left out (the file keeps what it had there), the others are still
    /// written, and `skipped` names each one left out as "[section] key". True when the accepted
    /// writes reached the file. Inside a group it is that group's part.
    bool WriteEach(const std::function<void()>& writes, std::vector<std::string>& skipped);

private:
    /// One change in the file's own bytes: a value, a deleted key (no value) or a deleted section
    /// (no key).
    struct Edit {
        std::string section;
        std::optional<std::string> key;
        std::optional<std::string> value;
    };

    bool Submit(std::optional<Edit> edit);
    // A write that cannot be made: left out of a WriteEach, otherwise refused as Submit refuses.
    bool Refuse(std::string_view section, std::string_view key);
    bool Commit(const std::vector<Edit>& edits) const;

    std::filesystem::path m_path;
    int m_groupDepth = 0;
    bool m_groupRefused = false;
    bool m_groupLenient = false;
    std::vector<std::string> m_groupSkipped;
    std::vector<Edit> m_pending;
};

}  // namespace tessel
