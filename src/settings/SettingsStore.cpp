/*
 * Reads and writes settings by SettingId. Each id's SettingDefinition gives section, key, type,
 * rule and default text, and every access first checks that the caller uses the id's type. Reads
 * parse the file's text and fall back to the parsed default, then apply the id's rule. Under the
 * Price, Port and AlertMargin rules a corrected value is written back so the file matches what is
 * used. Enciphered strings use the context's cipher key. Secrets use a user key file that is
 * created on demand with the context's random source.
 */
#include "settings/SettingsStore.h"

#include <stdexcept>
#include <utility>

#include "base/Log.h"
#include "settings/RegistrySettings.h"
#include "settings/SettingValueFormat.h"

namespace tessel {
namespace {

constexpr std::int32_t kSchemeCount = 3;
// Scheme 1 needs the power features of OS version 6.
constexpr int kSchemeOneMinimumOsMajor = 6;

// Throws std::invalid_argument naming section and key when the id's type differs, so a mismatched
// call fails at once instead of parsing foreign text.
const SettingDefinition& Checked(SettingId id, SettingType type) {
    const SettingDefinition& definition = SettingDefinitionOf(id);
    if (definition.type != type) {
        throw std::invalid_argument("setting [" + std::string(definition.section) + "] " + std::string(definition.key) +
                                    " is read or written as another type");
    }
    return definition;
}

const SettingDefinition& CheckedString(SettingId id) {
    const SettingDefinition& definition = SettingDefinitionOf(id);
    if (definition.type == SettingType::String || definition.type == SettingType::Enciphered ||
        definition.type == SettingType::Secret) {
        return definition;
    }
    return Checked(id, SettingType::String);
}

bool WritesBack(SettingRule rule) {
    // Only these rules rewrite the file when a read corrects a value; NonNegative and SchemeIndex
    // corrections stay in memory.
    return rule == SettingRule::Price || rule == SettingRule::Port || rule == SettingRule::AlertMargin;
}

// Rules that depend on the value alone; the scheme rule also on the OS.
std::int32_t ApplyIntegerRule(const SettingDefinition& definition, std::int32_t value, std::int32_t defaultValue,
                              int osMajorVersion) {
    switch (definition.rule) {
        case SettingRule::Port:
            // An out-of-range port or margin falls back to the setting's default, not to the
            // nearer bound.
            return (value < kMinimumPort || value > kMaximumPort) ? defaultValue : value;
        case SettingRule::AlertMargin:
            return (value < kMinimumAlertMargin || value > kMaximumAlertMargin) ? defaultValue : value;
        case SettingRule::SchemeIndex:
            // A scheme outside 0..2 becomes 0, not the default. Scheme 1 also becomes 0 when the
            // OS major version is below 6; a stored 1 on version 5 reads as 0 while the file keeps
            // 1.
            if (value < 0 || value >= kSchemeCount) return 0;
            return (value == 1 && osMajorVersion < kSchemeOneMinimumOsMajor) ? 0 : value;
        default:
            return value;
    }
}

double ApplyFloatRule(const SettingDefinition& definition, double value, double defaultValue) {
    switch (definition.rule) {
        case SettingRule::NonNegative:
            // Negatives become 0, so -2.5 reads as 0, while a price out of range takes the
            // default.
            return value < 0 ? 0 : value;
        case SettingRule::Price:
            return (value < kMinimumPrice || value > kMaximumPrice) ? defaultValue : value;
        default:
            return value;
    }
}

}  // namespace

SettingsContext ProgramSettingsContext(const platform::ProgramFileFolders& folders, int osMajorVersion,
                                       const platform::EnvironmentLookup& environment) {
    SettingsContext context;
    context.settingsFile = folders.settings / kSettingsFileName;
    context.defaultDataFolder = folders.data;
    context.osMajorVersion = osMajorVersion;
    // The cipher key is set only when registry settings are available from the environment;
    // otherwise the context keeps its default-constructed key.
    if (const auto registry = RegistrySettings::FromEnvironment()) context.cipherKey = registry->ReadSettingCipherKey();
    context.userKeyFile = DefaultUserKeyPath(environment);
    return context;
}

// m_file is built from m_context's path after the move, which requires m_context to be initialized
// before m_file.
SettingsStore::SettingsStore(SettingsContext context) : m_context(std::move(context)), m_file(m_context.settingsFile) {}

const RandomBytes& SettingsStore::Random() const {
    static const RandomBytes kSystem = SystemRandomBytes;
    // A context without its own random source uses SystemRandomBytes, held in one function-local
    // static shared by every store.
    return m_context.randomBytes ? m_context.randomBytes : kSystem;
}

bool SettingsStore::DefaultBool(SettingId id) {
    return ParseSettingBool(Checked(id, SettingType::Bool).defaultValue).value_or(false);
}

std::int32_t SettingsStore::DefaultInteger(SettingId id) {
    return ParseSettingInteger(Checked(id, SettingType::Integer).defaultValue).value_or(0);
}

double SettingsStore::DefaultFloat(SettingId id) {
    return ParseSettingFloat(Checked(id, SettingType::Float).defaultValue).value_or(0);
}

std::chrono::year_month_day SettingsStore::DefaultDate(SettingId id) {
    return ParseSettingDate(Checked(id, SettingType::Date).defaultValue).value_or(std::chrono::year_month_day{});
}

std::string SettingsStore::DefaultString(SettingId id) const {
    const SettingDefinition& definition = CheckedString(id);
    // For ProgramFolder settings the default text is a path under the default data folder, so the
    // default follows that folder.
    if (definition.rule == SettingRule::ProgramFolder)
        return (m_context.defaultDataFolder / definition.defaultValue).string();
    return std::string(definition.defaultValue);
}

bool SettingsStore::ReadBool(SettingId id) {
    const SettingDefinition& definition = Checked(id, SettingType::Bool);
    // NotRead settings always give their default and never touch the file.
    if (definition.rule == SettingRule::NotRead) return DefaultBool(id);
    return m_file.ReadBool(definition.section, definition.key, DefaultBool(id));
}

std::int32_t SettingsStore::ReadInteger(SettingId id) {
    const SettingDefinition& definition = Checked(id, SettingType::Integer);
    const std::int32_t defaultValue = DefaultInteger(id);
    const auto text = m_file.ReadValue(definition.section, definition.key);
    // A missing key gives the default with no write-back; only present text that fails to parse or
    // is corrected gets rewritten.
    if (!text) return defaultValue;
    const auto stored = ParseSettingInteger(*text);
    const std::int32_t value =
        stored ? ApplyIntegerRule(definition, *stored, defaultValue, m_context.osMajorVersion) : defaultValue;
    // A Port setting stored as "abc" reads as the default, and the default's text replaces "abc"
    // in the file.
    if ((!stored || value != *stored) && WritesBack(definition.rule)) {
        WriteBack(definition, FormatSettingInteger(value));
    }
    return value;
}

double SettingsStore::ReadFloat(SettingId id) {
    const SettingDefinition& definition = Checked(id, SettingType::Float);
    const double defaultValue = DefaultFloat(id);
    const auto text = m_file.ReadValue(definition.section, definition.key);
    if (!text) return defaultValue;
    const auto stored = ParseSettingFloat(*text);
    const double value = stored ? ApplyFloatRule(definition, *stored, defaultValue) : defaultValue;
    if ((!stored || value != *stored) && WritesBack(definition.rule)) WriteBack(definition, FormatSettingFloat(value));
    return value;
}

std::chrono::year_month_day SettingsStore::ReadDate(SettingId id) {
    const SettingDefinition& definition = Checked(id, SettingType::Date);
    return m_file.ReadDate(definition.section, definition.key, DefaultDate(id));
}

std::string SettingsStore::ReadString(SettingId id) {
    const SettingDefinition& definition = CheckedString(id);
    if (definition.type == SettingType::Secret) return ReadSecret(definition);
    auto text = m_file.ReadValue(definition.section, definition.key);
    if (!text) return DefaultString(id);
    // Only a present key is deciphered; a missing one gives the plain default text.
    if (definition.type == SettingType::Enciphered) return DecryptSettingValue(*text, m_context.cipherKey);
    return std::move(*text);
}

bool SettingsStore::WriteBool(SettingId id, bool value) {
    const SettingDefinition& definition = Checked(id, SettingType::Bool);
    return m_file.WriteBool(definition.section, definition.key, value);
}

bool SettingsStore::WriteInteger(SettingId id, std::int32_t value) {
    const SettingDefinition& definition = Checked(id, SettingType::Integer);
    // A value the read would correct is written corrected, so the file says what is used.
    if (WritesBack(definition.rule)) {
        // Only write-back rules are applied here, so a scheme index is stored as given and
        // corrected on each read instead.
        value = ApplyIntegerRule(definition, value, DefaultInteger(id), m_context.osMajorVersion);
    }
    return m_file.WriteInteger(definition.section, definition.key, value);
}

bool SettingsStore::WriteFloat(SettingId id, double value) {
    const SettingDefinition& definition = Checked(id, SettingType::Float);
    // A value whose text does not parse back, infinity or NaN, is replaced by the default before
    // the rule runs.
    if (!ParseSettingFloat(FormatSettingFloat(value))) value = DefaultFloat(id);
    // Unlike integers, every float rule applies on write, so a negative value for a NonNegative
    // setting is stored as 0.
    value = ApplyFloatRule(definition, value, DefaultFloat(id));
    return m_file.WriteFloat(definition.section, definition.key, value);
}

bool SettingsStore::WriteDate(SettingId id, std::chrono::year_month_day value) {
    const SettingDefinition& definition = Checked(id, SettingType::Date);
    return m_file.WriteDate(definition.section, definition.key, value);
}

bool SettingsStore::WriteString(SettingId id, std::string_view value) {
    const SettingDefinition& definition = CheckedString(id);
    switch (definition.type) {
        case SettingType::Secret:
            return WriteSecret(definition, value);
        case SettingType::Enciphered:
            return m_file.WriteValue(definition.section, definition.key,
                                     EncryptSettingValue(value, m_context.cipherKey));
        default:
            return m_file.WriteString(definition.section, definition.key, value);
    }
}

std::string SettingsStore::TakeString(SettingId id) {
    std::string value = ReadString(id);
    const SettingDefinition& definition = SettingDefinitionOf(id);
    // The delete runs only when the key is present, so taking a missing value makes no write; its
    // result is not checked and the value read is returned either way.
    if (m_file.ReadValue(definition.section, definition.key)) m_file.DeleteKey(definition.section, definition.key);
    return value;
}

bool SettingsStore::ScoresAreCurrent() {
    return ReadString(SettingId::ScoreVersion) == kCurrentScoreVersion;
}

std::int32_t SettingsStore::ReadScore(SettingId id) {
    Checked(id, SettingType::Enciphered);
    // Scores stored under another score version read as 0, as does deciphered text that is not an
    // integer.
    if (!ScoresAreCurrent()) return 0;
    return ParseSettingInteger(ReadString(id)).value_or(0);
}

bool SettingsStore::WriteScore(SettingId id, std::int32_t score) {
    Checked(id, SettingType::Enciphered);
    return WriteString(id, FormatSettingInteger(score));
}

std::int32_t SettingsStore::ReadDriverDownloadStatus(std::string_view driverId) {
    // Driver ids are keys of one fixed section with no definition, so no type check or rule
    // applies.
    return m_file.ReadInteger(kDriverDownloadStatusSection, driverId, kDefaultDriverDownloadStatus);
}

bool SettingsStore::WriteDriverDownloadStatus(std::string_view driverId, std::int32_t status) {
    return m_file.WriteInteger(kDriverDownloadStatusSection, driverId, status);
}

TProxySetting SettingsStore::ReadProxySetting() {
    TProxySetting proxy;
    proxy.useProxy = ReadBool(SettingId::UseProxy);
    proxy.server = ReadString(SettingId::ProxyServer);
    proxy.port = ReadInteger(SettingId::ProxyPort);
    proxy.username = ReadString(SettingId::ProxyUsername);
    proxy.password = ReadString(SettingId::ProxyPassword);
    return proxy;
}

bool SettingsStore::WriteProxySetting(const TProxySetting& proxy) {
    return WriteGroup([&] {
        WriteBool(SettingId::UseProxy, proxy.useProxy);
        WriteString(SettingId::ProxyServer, proxy.server);
        WriteInteger(SettingId::ProxyPort, proxy.port);
        WriteString(SettingId::ProxyUsername, proxy.username);
        WriteString(SettingId::ProxyPassword, proxy.password);
    });
}

std::string SettingsStore::ReadSecret(const SettingDefinition& definition) {
    const auto stored = m_file.ReadValue(definition.section, definition.key);
    // An empty stored secret counts as absent and gives the default.
    if (!stored || stored->empty()) return DefaultString(definition.id);
    if (IsEncipheredSecret(*stored)) {
        const auto key = LoadUserKey(m_context.userKeyFile);
        auto secret = key ? DecipherSecret(*stored, *key) : std::nullopt;
        // When the user key cannot be loaded or the text does not decipher, the default is
        // returned and only section and key are traced.
        if (!secret) TESSEL_TRACE("settings", "[" << definition.section << "] " << definition.key << " not readable");
        return secret ? std::move(*secret) : DefaultString(definition.id);
    }
    // A secret from a file written before secrets were enciphered: used, and enciphered now.
    if (const auto key = LoadOrCreateUserKey(m_context.userKeyFile, Random())) {
        WriteBack(definition, EncipherSecret(*stored, *key, Random()));
    }
    return *stored;
}

bool SettingsStore::WriteSecret(const SettingDefinition& definition, std::string_view value) {
    // An empty secret is stored as empty text without needing a user key, and reads back as the
    // default.
    if (value.empty()) return m_file.WriteValue(definition.section, definition.key, "");
    const auto key = LoadOrCreateUserKey(m_context.userKeyFile, Random());
    if (!key) {
        TESSEL_TRACE("settings", "no user key: [" << definition.section << "] " << definition.key << " not stored");
        // Without a user key nothing is stored, and the write is refused through RefuseWrite with
        // the same effect on an open group as any refusal.
        return m_file.RefuseWrite(definition.section, definition.key);
    }
    return m_file.WriteValue(definition.section, definition.key, EncipherSecret(value, *key, Random()));
}

void SettingsStore::WriteBack(const SettingDefinition& definition, std::string_view value) {
    TESSEL_TRACE("settings", "corrected [" << definition.section << "] " << definition.key);
    // The write's result is ignored, so a correction that cannot be stored still leaves the
    // corrected value in use for this read.
    m_file.WriteValue(definition.section, definition.key, value);
}

}  // namespace tessel
