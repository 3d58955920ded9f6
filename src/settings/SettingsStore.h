#pragma once
// The program's settings: the keys of "Kestrix.set" (SettingIndex.h) read and written by their
// types, with their defaults and the rules that correct invalid stored values.
//
// A store is made for a group of accesses and dropped afterwards; every access goes to the file.
// Reads never fail: a missing file, section or key, or a value that is not valid for its type,
// gives the default. A read can write: a price or port that its rule corrects is written back in
// its valid form, and a proxy password found in the clear is written back enciphered, so the file
// says what the program uses. Such write-backs are best effort (a read-only folder keeps the file
// as it is).
//
// Writes return false when the file could not be written or the value would not read back (see
// SettingsFile.h); WriteGroup makes a group all-or-nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemFolders.h"
#include "settings/SettingCipher.h"
#include "settings/SettingIndex.h"
#include "settings/SettingsFile.h"
#include "settings/TProxySetting.h"
#include "settings/UserSecret.h"

namespace tessel {

/// The settings file's name (in the program folder, or the user's config folder when the program
/// folder is read-only).
inline constexpr std::string_view kSettingsFileName = "Kestrix.set";

/// What a store works on: handed in, so tests give it a temp folder and keys of their own.
struct SettingsContext {
    std::filesystem::path settingsFile;
    /// The default of the driver folders: the program folder, or the user's data folder when the
    /// program folder is read-only.
    std::filesystem::path defaultDataFolder;
    /// The major version of the OS profile (the scheme index rule).
    int osMajorVersion = 6;
    SettingCipherKey cipherKey = kDefaultSettingCipherKey;
    /// The user's key file for secrets; empty: secrets are not stored (writes of one fail).
    std::filesystem::path userKeyFile;
    /// The source of key and nonce bytes; empty: SystemRandomBytes.
    RandomBytes randomBytes;
};

/// The running program's context: "Kestrix.set" in the settings folder of `folders`, the cipher key
/// from the registry ("SettingKey", see RegistrySettings.h), the user's key file in the config folder.
SettingsContext ProgramSettingsContext(const platform::ProgramFileFolders& folders, int osMajorVersion,
                                       const platform::EnvironmentLookup& environment = platform::ProcessEnvironment());

class SettingsStore {
public:
    explicit SettingsStore(SettingsContext context);

    const SettingsContext& Context() const { return m_context; }
    /// The file itself, for keys outside the index (each page's own keys).
    SettingsFile& File() { return m_file; }

    // Typed access by key. A key of another type than the call is a programming error:
    // std::invalid_argument. ReadString and WriteString serve the string, enciphered and secret
    // keys alike; the cipher is theirs to apply.
    bool ReadBool(SettingId id);
    std::int32_t ReadInteger(SettingId id);
    double ReadFloat(SettingId id);
    std::chrono::year_month_day ReadDate(SettingId id);
    std::string ReadString(SettingId id);

    bool WriteBool(SettingId id, bool value);
    bool WriteInteger(SettingId id, std::int32_t value);
    bool WriteFloat(SettingId id, double value);
    bool WriteDate(SettingId id, std::chrono::year_month_day value);
    bool WriteString(SettingId id, std::string_view value);

    /// Reads a string key and removes it from the file, for values that are used once (the display
    /// device remembered across a driver change). The value is returned even when the file could
    /// not be rewritten.
    std::string TakeString(SettingId id);

    /// The typed defaults (what a read of a missing key gives).
    static bool DefaultBool(SettingId id);
    static std::int32_t DefaultInteger(SettingId id);
    static double DefaultFloat(SettingId id);
    static std::chrono::year_month_day DefaultDate(SettingId id);
    /// The data folder for the driver folders.
    std::string DefaultString(SettingId id) const;

    /// True when "ScoreVersion" is the current one.
    bool ScoresAreCurrent();
    /// A benchmark score: 0 when the scores are not current or the value does not decipher to a
    /// decimal number.
    std::int32_t ReadScore(SettingId id);
    bool WriteScore(SettingId id, std::int32_t score);

    std::int32_t ReadDriverDownloadStatus(std::string_view driverId);
    bool WriteDriverDownloadStatus(std::string_view driverId, std::int32_t status);

    TProxySetting ReadProxySetting();
    /// Writes the five keys as one group.
    bool WriteProxySetting(const TProxySetting& proxy);

    /// See SettingsFile::WriteGroup.
    bool WriteGroup(const std::function<void()>& writes) { return m_file.WriteGroup(writes); }
    /// See SettingsFile::WriteEach.
    bool WriteEach(const std::function<void()>& writes, std::vector<std::string>& skipped) {
        return m_file.WriteEach(writes, skipped);
    }

private:
    std::string ReadSecret(const SettingDefinition& definition);
    bool WriteSecret(const SettingDefinition& definition, std::string_view value);
    /// Writes a corrected value back; failures are left alone.
    void WriteBack(const SettingDefinition& definition, std::string_view value);
    const RandomBytes& Random() const;

    SettingsContext m_context;
    SettingsFile m_file;
};

}  // namespace tessel
