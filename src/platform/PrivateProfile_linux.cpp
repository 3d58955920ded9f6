/*
 * Implements the private-profile calls over IniDocument. Each read parses the whole file afresh
 * through ReadDocument. Each write goes through EditFile, which parses the current contents inside
 * UpdateFileLocked, applies one edit and hands back the serialized text. Deletes pass createsFile
 * false, so a missing file stays missing; setting a key or replacing a section passes true, so a
 * missing file is built from an empty document. Strings returned by GetPrivateProfileString,
 * whether found or defaulted, are cut to kProfileStringLimit bytes.
 */
#include "platform/PrivateProfile.h"

#include <system_error>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "platform/AtomicFile.h"
#include "platform/IniFormat.h"

namespace tessel::platform {
namespace {

// A file that cannot be read parses as an empty document, so every lookup on it falls back to its
// missing-section result.
IniDocument ReadDocument(const std::filesystem::path& path) {
    auto text = ReadWholeFile(path);
    return IniDocument::Parse(text ? std::move(*text) : std::string());
}

// substr clamps to the view's length, so shorter text passes whole, while a 3000-byte value comes
// back as its first 2047 bytes.
std::string CutToLimit(std::string_view text) {
    return std::string(text.substr(0, kProfileStringLimit));
}

// Runs one edit of the document under the file's lock. `edit` returns false when it refuses the
// edit; an edit that changes nothing, or a delete in a missing file, writes nothing.
template <typename Edit>
bool EditFile(const std::filesystem::path& path, bool createsFile, const Edit& edit) {
    // A delete in a file that is not there is done without touching the folder (not even the
    // lock file); a writer that creates the file at the same moment simply comes after it.
    std::error_code error;
    // The error test keeps a failed existence check from counting as a missing file; in that case
    // the locked update below decides.
    if (!createsFile && !std::filesystem::exists(path, error) && !error) return true;
    bool accepted = true;
    const bool written =
        UpdateFileLocked(path, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
            // The file vanished between the check and the lock: a delete has nothing to do, so
            // nothing is handed back to write.
            if (!old && !createsFile) return std::nullopt;
            IniDocument document = IniDocument::Parse(old ? *old : std::string());
            // accepted is read after UpdateFileLocked returns, so a refused edit makes the call
            // false whatever the update reports.
            accepted = edit(document);
            if (!accepted) return std::nullopt;
            std::string text = document.Serialize();
            // A byte-identical result is not rewritten, e.g. setting a key to the value it already
            // holds.
            if (old && text == *old) return std::nullopt;
            return text;
        });
    return written && accepted;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& path) {
    // A present key wins even when its value is empty; only a missing file, section or key falls
    // back to the default.
    if (auto value = ReadDocument(path).GetString(section, key)) return CutToLimit(*value);
    std::size_t end = defaultValue.size();
    while (end > 0 && (defaultValue[end - 1] == ' ' || defaultValue[end - 1] == '\t')) --end;
    // Only trailing spaces and tabs go, so a default of "abc \t" returns "abc" while leading
    // blanks stay.
    return CutToLimit(defaultValue.substr(0, end));
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::filesystem::path& path) {
    // A missing key means delete the whole section; the trace names only the section and the path.
    if (!key) {
        TESSEL_TRACE("settings", "delete [" << Cp936ToUtf8(section) << "] in " << path);
        // Deleting a section that is not there is no error.
        return EditFile(path, false, [&](IniDocument& document) {
            document.DeleteSection(section);
            return true;
        });
    }
    // A missing value deletes just this key; an empty but present value is a normal write.
    if (!value) {
        TESSEL_TRACE("settings", "delete [" << Cp936ToUtf8(section) << "] " << Cp936ToUtf8(*key) << " in " << path);
        return EditFile(path, false, [&](IniDocument& document) {
            document.DeleteKey(section, *key);
            return true;
        });
    }
    TESSEL_TRACE("settings", "write [" << Cp936ToUtf8(section) << "] " << Cp936ToUtf8(*key) << " in " << path);
    // Only this path may create the file; SetValue's false, for a line that would not read back as
    // the key, makes the call false and writes nothing.
    return EditFile(path, true, [&](IniDocument& document) { return document.SetValue(section, *key, *value); });
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& path) {
    const auto value = ReadDocument(path).GetString(section, key);
    // Any present key is parsed, even with an empty value, so the default applies only when the
    // key is missing.
    return value ? ParseProfileInt(*value) : defaultValue;
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& path) {
    return ReadDocument(path).SectionNames();
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& path) {
    return ReadDocument(path).KeyNames(section);
}

std::vector<std::string> GetPrivateProfileSection(std::string_view section, const std::filesystem::path& path) {
    auto lines = ReadDocument(path).SectionLines(section);
    // A missing section yields an empty list, the same as a section with no lines.
    return lines ? std::move(*lines) : std::vector<std::string>();
}

bool WritePrivateProfileSection(std::string_view section, const std::optional<std::vector<std::string>>& lines,
                                const std::filesystem::path& path) {
    TESSEL_TRACE("settings", (lines ? "replace [" : "delete [") << Cp936ToUtf8(section) << "] in " << path);
    if (!lines) {
        return EditFile(path, false, [&](IniDocument& document) {
            document.DeleteSection(section);
            return true;
        });
    }
    // ReplaceSection rules on lines holding breaks or reading as headers; its false fails the call
    // without a write.
    return EditFile(path, true, [&](IniDocument& document) { return document.ReplaceSection(section, *lines); });
}

}  // namespace tessel::platform
