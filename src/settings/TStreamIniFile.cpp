/*
 * Keeps an INI document in memory, with UTF-8 on the caller's side and code page 936 inside.
 * LoadFromStream replaces the document from a stream. Reads and writes then touch only m_document,
 * and nothing reaches disk until SaveToFile or UpdateFile serializes the whole document. Every
 * lookup converts section and key names to code page 936 first, and names and values handed back
 * are converted to UTF-8.
 */
#include "settings/TStreamIniFile.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/TextCodec.h"
#include "platform/AtomicFile.h"
#include "settings/SettingValueFormat.h"

namespace tessel {

TStreamIniFile::TStreamIniFile(std::filesystem::path fileName) : m_fileName(std::move(fileName)) {}

bool TStreamIniFile::LoadFromStream(std::istream& stream) {
    // Clearing the flags first lets a stream that an earlier read left at its end be rewound,
    // since seekg fails while failbit is set.
    stream.clear();
    if (!stream.seekg(0, std::ios::beg)) return false;
    std::string text;
    char buffer[65536];
    // A short last chunk sets failbit, so the loop also goes on while gcount is nonzero: a
    // 70000-byte stream gives a 65536-byte chunk, then a 4464-byte one, then stops on a read of
    // nothing.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(stream.gcount()));
        // Checked after each chunk, so an oversized stream is rejected before it is read to the
        // end and the old document stays in place.
        if (text.size() > platform::kMaxAtomicFileSize) return false;
    }
    // Reaching the end sets eofbit and failbit, which is the normal exit; only badbit means the
    // read itself failed.
    if (stream.bad()) return false;
    m_document = platform::IniDocument::Parse(std::move(text));
    return true;
}

bool TStreamIniFile::SaveToStream(std::ostream& stream) const {
    const std::string text = m_document.Serialize();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
    return static_cast<bool>(stream);
}

bool TStreamIniFile::SaveToFile(const std::filesystem::path& fileName) const {
    // The file's old contents are ignored; the whole serialized document replaces them.
    return platform::UpdateFileLocked(fileName, [&](const std::optional<std::string>&) -> std::optional<std::string> {
        return m_document.Serialize();
    });
}

bool TStreamIniFile::UpdateFile() const {
    // Checked under the file's lock, so a file removed meanwhile is not made again.
    bool existed = false;
    const bool written = platform::UpdateFileLocked(
        m_fileName, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
            existed = old.has_value();
            if (!existed) return std::nullopt;
            return m_document.Serialize();
        });
    // False both when the write failed and when no file was there to update.
    return written && existed;
}

std::optional<std::string> TStreamIniFile::Value(std::string_view section, std::string_view key) const {
    const auto value = m_document.GetString(Utf8ToCp936(section), Utf8ToCp936(key));
    if (!value) return std::nullopt;
    return Cp936ToUtf8(*value);
}

std::string TStreamIniFile::ReadString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
    auto value = Value(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::int32_t TStreamIniFile::ReadInteger(std::string_view section, std::string_view key,
                                         std::int32_t defaultValue) const {
    const auto value = Value(section, key);
    // A present value that the parser rejects gives the default, the same as a missing key.
    return value ? ParseSettingInteger(*value).value_or(defaultValue) : defaultValue;
}

bool TStreamIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const auto value = Value(section, key);
    return value ? ParseSettingBool(*value).value_or(defaultValue) : defaultValue;
}

double TStreamIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const {
    const auto value = Value(section, key);
    return value ? ParseSettingFloat(*value).value_or(defaultValue) : defaultValue;
}

bool TStreamIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const auto fileSection = EncodeSettingText(section);
    const auto fileKey = EncodeSettingText(key);
    const auto fileValue = EncodeSettingText(value);
    // Encoding all three before any change means that a failure on any one of them leaves the
    // document untouched.
    if (!fileSection || !fileKey || !fileValue) return false;
    return m_document.SetValue(*fileSection, *fileKey, QuoteSettingString(*fileValue));
}

bool TStreamIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    // The typed writes format their value as text and go through WriteString, so they share its
    // encoding, quoting and failure rule.
    return WriteString(section, key, FormatSettingInteger(value));
}

bool TStreamIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, FormatSettingBool(value));
}

bool TStreamIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    return WriteString(section, key, FormatSettingFloat(value));
}

bool TStreamIniFile::SectionExists(std::string_view section) const {
    return m_document.SectionLines(Utf8ToCp936(section)).has_value();
}

bool TStreamIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Value(section, key).has_value();
}

std::vector<std::string> TStreamIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys = m_document.KeyNames(Utf8ToCp936(section));
    // Names are held in code page 936 and converted back to UTF-8 before they are returned.
    for (std::string& key : keys) key = Cp936ToUtf8(key);
    return keys;
}

std::vector<std::string> TStreamIniFile::ReadSections() const {
    std::vector<std::string> sections = m_document.SectionNames();
    for (std::string& section : sections) section = Cp936ToUtf8(section);
    return sections;
}

bool TStreamIniFile::DeleteKey(std::string_view section, std::string_view key) {
    return m_document.DeleteKey(Utf8ToCp936(section), Utf8ToCp936(key));
}

bool TStreamIniFile::EraseSection(std::string_view section) {
    return m_document.DeleteSection(Utf8ToCp936(section));
}

}  // namespace tessel
