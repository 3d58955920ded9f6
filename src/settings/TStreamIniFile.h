#pragma once
// An INI file held in memory, filled from a stream and written back on request: the tips data
// file is handed to the program this way. Text is UTF-8 on this side and code page 936 in the
// stream; the line rules and value formats are those of the settings file (SettingsFile.h), with
// no length limit on values.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniFormat.h"

namespace tessel {

class TStreamIniFile {
public:
    /// An empty object that remembers `fileName` for UpdateFile.
    explicit TStreamIniFile(std::filesystem::path fileName);

    const std::filesystem::path& FileName() const { return m_fileName; }

    /// Reads the stream from its start as lines of text and replaces the contents. False (contents
    /// kept) when the stream cannot be rewound or read, or holds more than 16 MiB.
    bool LoadFromStream(std::istream& stream);
    /// Writes the contents as lines of text; false when the stream fails.
    bool SaveToStream(std::ostream& stream) const;
    /// Creates or replaces the file with the contents (atomically); false on any error.
    bool SaveToFile(const std::filesystem::path& fileName) const;
    /// Saves to the remembered file, but only when that file exists; false when it does not or
    /// the save failed.
    bool UpdateFile() const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

    /// False (contents unchanged) when the value would not read back as written (see
    /// SettingsFile.h).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteFloat(std::string_view section, std::string_view key, double value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    /// Key names of the section in order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;

    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

private:
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    std::filesystem::path m_fileName;
    platform::IniDocument m_document;
};

}  // namespace tessel
