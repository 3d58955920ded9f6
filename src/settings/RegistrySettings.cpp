/*
 * Each read or write finds its row in kRegistryValues by id and checks the asked type against the
 * row. It then calls the RegistryStore with the row's root, kProgramRegistryKey and the row's
 * name. A missing value reads as the row's default. The static_assert keeps the row order equal to
 * the enum order, so Definition can index the table directly.
 */
#include "settings/RegistrySettings.h"

#include <stdexcept>
#include <utility>

#include "base/Log.h"

namespace tessel {
namespace {

// ReadBool(RegistryValueId::SetupPath) throws here, because that row is a String.
const RegistryValueDefinition& Checked(RegistryValueId id, RegistryValueType type) {
    const RegistryValueDefinition& definition = RegistrySettings::Definition(id);
    if (definition.type != type) {
        throw std::invalid_argument("registry value \"" + std::string(definition.name) + "\" has another type");
    }
    return definition;
}

constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < kRegistryValues.size(); ++i) {
        if (static_cast<std::size_t>(kRegistryValues[i].id) != i) return false;
    }
    return true;
}
static_assert(RowsInOrder(), "kRegistryValues is indexed by RegistryValueId");

}  // namespace

RegistrySettings::RegistrySettings(platform::RegistryStore store) : m_store(std::move(store)) {}

std::optional<RegistrySettings> RegistrySettings::FromEnvironment() {
    auto folder = platform::RegistryStore::DefaultFolder();
    if (!folder) return std::nullopt;
    return RegistrySettings(platform::RegistryStore(std::move(*folder)));
}

const RegistryValueDefinition& RegistrySettings::Definition(RegistryValueId id) {
    // at() throws std::out_of_range for an id cast from a number past the table.
    return kRegistryValues.at(static_cast<std::size_t>(id));
}

std::string RegistrySettings::ReadString(RegistryValueId id) const {
    const RegistryValueDefinition& definition = Checked(id, RegistryValueType::String);
    auto value = m_store.ReadString(definition.root, kProgramRegistryKey, definition.name);
    // A stored empty string reads as "Tessel" for VendorID, whose row has emptyIsDefault;
    // SetupPath reads as empty either way.
    if (!value || (definition.emptyIsDefault && value->empty())) return std::string(definition.defaultValue);
    return std::move(*value);
}

bool RegistrySettings::ReadBool(RegistryValueId id) const {
    const RegistryValueDefinition& definition = Checked(id, RegistryValueType::Bool);
    const auto value = m_store.ReadDword(definition.root, kProgramRegistryKey, definition.name);
    // Any nonzero DWORD counts as true; a missing value is true only when the default is "1".
    return value ? *value != 0 : definition.defaultValue == "1";
}

bool RegistrySettings::WriteString(RegistryValueId id, std::string_view value) {
    const RegistryValueDefinition& definition = Checked(id, RegistryValueType::String);
    // Only the name is traced, never the value, so a key written here does not reach the log.
    TESSEL_TRACE("settings", "write registry " << kProgramRegistryKey << " \"" << definition.name << "\"");
    return m_store.WriteString(definition.root, kProgramRegistryKey, definition.name, value);
}

bool RegistrySettings::WriteBool(RegistryValueId id, bool value) {
    const RegistryValueDefinition& definition = Checked(id, RegistryValueType::Bool);
    TESSEL_TRACE("settings", "write registry " << kProgramRegistryKey << " \"" << definition.name << "\"");
    // Booleans are stored as DWORD 1 or 0, which ReadBool reads back.
    return m_store.WriteDword(definition.root, kProgramRegistryKey, definition.name, value ? 1u : 0u);
}

SettingCipherKey RegistrySettings::ReadSettingCipherKey() const {
    // A stored text that is not 32 hex digits falls back to kDefaultSettingCipherKey; the trace
    // carries a fixed message, not the text.
    if (auto key = ParseSettingCipherKey(ReadString(RegistryValueId::SettingKey))) return *key;
    TESSEL_TRACE("settings", "registry value \"SettingKey\" is not a key; the built-in key is used");
    return kDefaultSettingCipherKey;
}

}  // namespace tessel
