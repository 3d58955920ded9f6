#pragma once
// The program's registry values under "Software\Tessel", with their defaults.
//
// Besides the installation values, two keys that used to be built into the program are values
// here, so an installation can change them; their defaults are the built-in keys, so nothing
// changes where they are not set: "SettingKey" (the settings value cipher, 32 hexadecimal digits)
// and "ReportKey" (the key text of the report cipher). Key values are never traced.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RegistryStore.h"
#include "settings/SettingCipher.h"

namespace tessel {

/// The key of the program's values in both roots.
inline constexpr std::string_view kProgramRegistryKey = "Software\\Tessel";

enum class RegistryValueId : std::uint8_t { SetupPath, VendorId, VendorEx, IsNotifyRun, SettingKey, ReportKey };

enum class RegistryValueType : std::uint8_t { String, Bool };

struct RegistryValueDefinition {
    RegistryValueId id;
    platform::RegistryStore::Root root;
    std::string_view name;
    RegistryValueType type;
    std::string_view defaultValue;  ///< "1" / "0" for booleans
    bool emptyIsDefault;            ///< an empty string reads as the default
};

inline constexpr std::array<RegistryValueDefinition, 6> kRegistryValues = {{
    {RegistryValueId::SetupPath, platform::RegistryStore::Root::LocalMachine, "Setup Path", RegistryValueType::String,
     "", false},
    {RegistryValueId::VendorId, platform::RegistryStore::Root::LocalMachine, "VendorID", RegistryValueType::String,
     "Tessel", true},
    {RegistryValueId::VendorEx, platform::RegistryStore::Root::LocalMachine, "VendorEx", RegistryValueType::String, "",
     false},
    {RegistryValueId::IsNotifyRun, platform::RegistryStore::Root::CurrentUser, "IsNotifyRun", RegistryValueType::Bool,
     "0", false},
    {RegistryValueId::SettingKey, platform::RegistryStore::Root::LocalMachine, "SettingKey", RegistryValueType::String,
     "5D0E93C427A16F38D24B801CE97506BA", true},
    {RegistryValueId::ReportKey, platform::RegistryStore::Root::LocalMachine, "ReportKey", RegistryValueType::String,
     "9C03B1E7A25F4D6E81B7C4A05D3E92F6", true},
}};

class RegistrySettings {
public:
    explicit RegistrySettings(platform::RegistryStore store);

    /// The values of this user's registry (RegistryStore::DefaultFolder); nothing when no registry
    /// folder is known.
    static std::optional<RegistrySettings> FromEnvironment();

    static const RegistryValueDefinition& Definition(RegistryValueId id);

    /// The value, or its default when it is missing (or empty, where the row says so) or of
    /// another type. Throws std::invalid_argument for a value of another type than asked.
    std::string ReadString(RegistryValueId id) const;
    bool ReadBool(RegistryValueId id) const;
    bool WriteString(RegistryValueId id, std::string_view value);
    bool WriteBool(RegistryValueId id, bool value);

    /// The settings value cipher key; the default key when the value is missing or not 32
    /// hexadecimal digits.
    SettingCipherKey ReadSettingCipherKey() const;
    /// The key text of the report cipher (used as its bytes).
    std::string ReadReportKey() const { return ReadString(RegistryValueId::ReportKey); }

    platform::RegistryStore& Store() { return m_store; }

private:
    platform::RegistryStore m_store;
};

}  // namespace tessel
