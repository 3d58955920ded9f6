/*
 * Gives typed access to one INI file, converting UTF-8 names and values to and from the file's
 * code page 936 bytes. Each read calls the platform profile functions directly. Each write becomes
 * an Edit. Submit commits an Edit at once, or queues it in m_pending while m_groupDepth is above
 * zero; the outermost WriteGroup then passes the queue to Commit. Commit replays the edits on the
 * parsed old contents under the file's lock. Refusals go through Refuse, which inside a WriteEach
 * only records the name and otherwise fails the write or spoils the group.
 */
#include "settings/SettingsFile.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "platform/AtomicFile.h"
#include "platform/IniFormat.h"
#include "platform/PrivateProfile.h"
#include "settings/SettingValueFormat.h"

namespace tessel {
namespace {

// A key's value never holds a line break, so this default tells a missing key from any value.
constexpr std::string_view kMissing = "\n";

// A value cut at the read limit may end in the lead byte of a double-byte character; that half
// character is dropped rather than shown as a replacement.
std::string_view DropHalfCharacter(std::string_view bytes) {
    // Only a value that reaches the limit can have been cut. The walk treats each byte in
    // 0x81..0xFE as the start of a pair. If the last step lands one past the end, the final byte
    // is a lone lead byte and is dropped; a full-length value ending in a lead byte gives at =
    // size + 1.
    if (bytes.size() < platform::kProfileStringLimit) return bytes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        at += (byte >= 0x81 && byte <= 0xFE) ? 2 : 1;
    }
    return at > bytes.size() ? bytes.substr(0, bytes.size() - 1) : bytes;
}

}  // namespace

SettingsFile::SettingsFile(std::filesystem::path path) : m_path(std::move(path)) {}

std::optional<std::string> SettingsFile::ReadValue(std::string_view section, std::string_view key) const {
    // Section and key are looked up in their code page 936 form; getting kMissing back means the
    // key is absent, not empty.
    const std::string value =
        platform::GetPrivateProfileString(Utf8ToCp936(section), Utf8ToCp936(key), kMissing, m_path);
    if (value == kMissing) return std::nullopt;
    return Cp936ToUtf8(DropHalfCharacter(value));
}

bool SettingsFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const auto text = ReadValue(section, key);
    // A present key whose text does not parse, such as "yes" for a bool, also gives the default.
    return text ? ParseSettingBool(*text).value_or(defaultValue) : defaultValue;
}

std::int32_t SettingsFile::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t defaultValue) const {
    const auto text = ReadValue(section, key);
    return text ? ParseSettingInteger(*text).value_or(defaultValue) : defaultValue;
}

double SettingsFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const {
    const auto text = ReadValue(section, key);
    return text ? ParseSettingFloat(*text).value_or(defaultValue) : defaultValue;
}

std::chrono::year_month_day SettingsFile::ReadDate(std::string_view section, std::string_view key,
                                                   std::chrono::year_month_day defaultValue) const {
    const auto text = ReadValue(section, key);
    return text ? ParseSettingDate(*text).value_or(defaultValue) : defaultValue;
}

std::string SettingsFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    auto text = ReadValue(section, key);
    return text ? std::move(*text) : std::string(defaultValue);
}

std::vector<std::string> SettingsFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys = platform::GetPrivateProfileKeys(Utf8ToCp936(section), m_path);
    for (std::string& key : keys) key = Cp936ToUtf8(key);
    return keys;
}

std::vector<std::string> SettingsFile::ReadSections() const {
    std::vector<std::string> sections = platform::GetPrivateProfileSectionNames(m_path);
    for (std::string& section : sections) section = Cp936ToUtf8(section);
    return sections;
}

bool SettingsFile::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    TESSEL_TRACE("settings", "write [" << section << "] " << key);
    auto fileSection = EncodeSettingText(section);
    auto fileKey = EncodeSettingText(key);
    auto fileValue = EncodeSettingText(value);
    // Quoting is decided on the encoded bytes, so the blanks and quotes tested are those the file
    // will hold.
    std::string stored = fileValue ? QuoteSettingString(*fileValue) : std::string();
    // The line is tried on an empty document first, so a group learns of a refusal at once, not
    // when it is written.
    platform::IniDocument probe;
    // The size limit applies to the unquoted bytes, which is what a read returns; the probe
    // catches any key or value the document will not accept.
    if (!fileSection || !fileKey || !fileValue || fileValue->size() > platform::kProfileStringLimit ||
        !probe.SetValue(*fileSection, *fileKey, stored)) {
        TESSEL_TRACE("settings", "refused [" << section << "] " << key << ": the value would not read back");
        return Refuse(section, key);
    }
    return Submit(Edit{std::move(*fileSection), std::move(*fileKey), std::move(stored)});
}

bool SettingsFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteValue(section, key, FormatSettingBool(value));
}

bool SettingsFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    return WriteValue(section, key, FormatSettingInteger(value));
}

bool SettingsFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    return WriteValue(section, key, FormatSettingFloat(value));
}

bool SettingsFile::WriteDate(std::string_view section, std::string_view key, std::chrono::year_month_day value) {
    return WriteValue(section, key, FormatSettingDate(value));
}

bool SettingsFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    return WriteValue(section, key, value);
}

bool SettingsFile::DeleteKey(std::string_view section, std::string_view key) {
    TESSEL_TRACE("settings", "delete [" << section << "] " << key);
    auto fileSection = EncodeSettingText(section);
    auto fileKey = EncodeSettingText(key);
    if (!fileSection || !fileKey) return Refuse(section, key);
    return Submit(Edit{std::move(*fileSection), std::move(*fileKey), std::nullopt});
}

bool SettingsFile::EraseSection(std::string_view section) {
    TESSEL_TRACE("settings", "delete [" << section << "]");
    auto fileSection = EncodeSettingText(section);
    if (!fileSection) return Refuse(section, {});
    return Submit(Edit{std::move(*fileSection), std::nullopt, std::nullopt});
}

bool SettingsFile::RefuseWrite(std::string_view section, std::string_view key) {
    TESSEL_TRACE("settings", "refused [" << section << "] " << key);
    // This passes through Refuse like any other refusal, so inside a WriteEach the key is only
    // listed as skipped.
    return Refuse(section, key);
}

bool SettingsFile::WriteEach(const std::function<void()>& writes, std::vector<std::string>& skipped) {
    // Nested in another group, the writes join it: m_groupLenient keeps the outer setting and
    // `skipped` is not filled, any skipped names going to the outer WriteEach.
    if (m_groupDepth > 0) {
        // Inside a group the group's own rule holds.
        writes();
        return !m_groupRefused;
    }
    // The flag is cleared on both paths so a later WriteGroup is strict again; after a throw
    // `skipped` is left as it was.
    m_groupLenient = true;
    m_groupSkipped.clear();
    bool written = false;
    try {
        written = WriteGroup(writes);
    } catch (...) {
        m_groupLenient = false;
        throw;
    }
    m_groupLenient = false;
    skipped = std::exchange(m_groupSkipped, {});
    return written;
}

bool SettingsFile::Refuse(std::string_view section, std::string_view key) {
    // A lenient refusal returns false for that write but leaves m_groupRefused alone, so the
    // group's other edits are still committed.
    if (m_groupDepth > 0 && m_groupLenient) {
        m_groupSkipped.push_back("[" + std::string(section) + "] " + std::string(key));
        return false;
    }
    return Submit(std::nullopt);
}

bool SettingsFile::WriteGroup(const std::function<void()>& writes) {
    // Only the outermost call resets the group state; nested calls add to the same m_pending.
    if (m_groupDepth == 0) {
        m_groupRefused = false;
        m_pending.clear();
    }
    ++m_groupDepth;
    try {
        writes();
    } catch (...) {
        // Marking the group refused means an outer group that catches the exception still drops
        // everything; only the outermost level discards the queued edits.
        m_groupRefused = true;
        if (--m_groupDepth == 0) m_pending.clear();
        throw;
    }
    if (--m_groupDepth > 0) return !m_groupRefused;
    std::vector<Edit> edits = std::exchange(m_pending, {});
    if (m_groupRefused) {
        TESSEL_TRACE("settings", "group of " << edits.size() << " writes dropped: one was refused");
        return false;
    }
    return Commit(edits);
}

// A refused edit is passed as nothing: outside a group it fails at once, inside it spoils the
// group.
bool SettingsFile::Submit(std::optional<Edit> edit) {
    if (m_groupDepth > 0) {
        if (!edit) m_groupRefused = true;
        // After the first refusal nothing more is queued and every later write in the group
        // returns false.
        if (!m_groupRefused) m_pending.push_back(std::move(*edit));
        return !m_groupRefused;
    }
    // Outside a group a refusal returns false without touching the file, and an accepted edit is
    // committed alone.
    return edit && Commit({std::move(*edit)});
}

bool SettingsFile::Commit(const std::vector<Edit>& edits) const {
    if (edits.empty()) return true;
    // Removing keys from a file that is not there is done without touching the folder at all.
    const bool onlyDeletes = std::all_of(edits.begin(), edits.end(), [](const Edit& edit) { return !edit.value; });
    std::error_code error;
    // If the existence check itself fails, the locked update runs as usual.
    if (onlyDeletes && !std::filesystem::exists(m_path, error) && !error) return true;
    bool accepted = true;
    const bool written =
        platform::UpdateFileLocked(m_path, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
            platform::IniDocument document = platform::IniDocument::Parse(old ? *old : std::string());
            // Edits are applied in the order they were made, so a later one wins; a section erased
            // and then given a key ends holding only that key.
            for (const Edit& edit : edits) {
                if (!edit.key) {
                    document.DeleteSection(edit.section);
                } else if (!edit.value) {
                    document.DeleteKey(edit.section, *edit.key);
                } else if (!document.SetValue(edit.section, *edit.key, *edit.value)) {
                    // SetValue is tried again on the real document, and a refusal here abandons
                    // the whole rewrite and makes Commit return false.
                    accepted = false;
                    return std::nullopt;
                }
            }
            std::string text = document.Serialize();
            // Deletes in a file that is not there create none.
            if (!old && text.empty()) return std::nullopt;
            // Identical bytes are not rewritten.
            if (old && text == *old) return std::nullopt;
            return text;
        });
    return written && accepted;
}

}  // namespace tessel
