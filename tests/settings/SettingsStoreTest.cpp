/*
 * Tests SettingsStore, the typed layer that reads and writes each setting in kSettingIndex by its
 * section, key, type, default and rule. The fixture's Context places the settings file, the
 * default data folder and the per-user key file in a temporary folder and sets an OS major
 * version. ProgramSettingsContext builds the same kind of context from program folders, the
 * environment and the registry. Reads correct out-of-range values, and for some rules write the
 * correction back. Writes store what a later read would give. Scores are stored as hex cipher text
 * and count only under the current score version, and the proxy password is enciphered with a
 * per-user key and a fresh nonce.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "base/Log.h"
#include "base/Rc6.h"
#include "platform/AtomicFile.h"
#include "platform/RegistryStore.h"
#include "settings/RegistrySettings.h"
#include "settings/SettingValueFormat.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Gives the permission bits of a file, with the type bits masked off so they compare directly
// against 0600 and 0700.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The stored text of a key, straight from the file's lines.
std::string StoredLine(const std::filesystem::path& file, const std::string& key) {
    const std::string text = ReadFile(file);
    // Keys are matched after a newline; every file here starts with a section header, so key lines
    // always follow one.
    const std::size_t at = text.find("\n" + key + "=");
    // An absent key gives an empty string, the same as an empty value.
    if (at == std::string::npos) return {};
    // This skips the newline, the key and the '='. For key Port found at offset 10, the value
    // starts at 10 + 4 + 2 = 16.
    const std::size_t start = at + key.size() + 2;
    // The value runs to the next carriage return. With none, find gives npos and substr takes the
    // rest of the text.
    return text.substr(start, text.find('\r', start) - start);
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // OS major version 6 unless a test asks otherwise, because the SchemeIndex rule depends on it.
    SettingsContext Context(int osMajorVersion = 6) const {
        SettingsContext context;
        context.settingsFile = m_dir / "Kestrix.set";
        context.defaultDataFolder = m_dir.Path();
        context.osMajorVersion = osMajorVersion;
        context.userKeyFile = m_dir / "config" / "tessel" / "private" / "settings.key";
        return context;
    }
    // The test of ProgramSettingsContext below shows the settings file placed in the first folder
    // and default data in the third.
    platform::ProgramFileFolders Folders() const { return {m_dir.Path(), m_dir / "state", m_dir / "data"}; }

    TempDir m_dir;
    std::filesystem::path m_file = m_dir / "Kestrix.set";
};

TEST_F(SettingsStoreTest, EveryKeyHasAValidDefaultThatAMissingFileGives) {
    SettingsStore store(Context());
    // Walks every row of the index, so a new setting is covered without editing this test.
    for (const SettingDefinition& row : kSettingIndex) {
        SCOPED_TRACE(std::string(row.section) + "/" + std::string(row.key));
        switch (row.type) {
            case SettingType::Bool:
                // The default text must itself parse as its row's type, and ASSERT stops at the
                // first row that does not.
                ASSERT_TRUE(ParseSettingBool(row.defaultValue));
                EXPECT_EQ(store.ReadBool(row.id), store.DefaultBool(row.id));
                break;
            case SettingType::Integer:
                ASSERT_TRUE(ParseSettingInteger(row.defaultValue));
                EXPECT_EQ(store.ReadInteger(row.id), store.DefaultInteger(row.id));
                break;
            case SettingType::Float:
                ASSERT_TRUE(ParseSettingFloat(row.defaultValue));
                EXPECT_EQ(store.ReadFloat(row.id), store.DefaultFloat(row.id));
                break;
            case SettingType::Date:
                ASSERT_TRUE(ParseSettingDate(row.defaultValue));
                EXPECT_EQ(store.ReadDate(row.id), store.DefaultDate(row.id));
                break;
            default:
                EXPECT_EQ(store.ReadString(row.id), store.DefaultString(row.id));
                break;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "reading defaults wrote the file";

    // The defaults that other parts of the program build on.
    EXPECT_EQ(store.ReadInteger(SettingId::ProxyPort), 8080);
    EXPECT_EQ(store.ReadFloat(SettingId::MoneyPerKWh), 0.48);
    EXPECT_EQ(store.ReadInteger(SettingId::HardDiskWarnning), 55);
    EXPECT_EQ(store.ReadDate(SettingId::LastDetectDate), 1899y / December / 30);
    // Path defaults are built under the context's default data folder.
    EXPECT_EQ(store.ReadString(SettingId::SavePath), (m_dir / "DriverUpdate").string());
    EXPECT_EQ(store.ReadString(SettingId::BackupPath), (m_dir / "DriverBackup").string());
    EXPECT_EQ(store.ReadString(SettingId::ComputerScore), "0");
    // A driver that was never written has download status -1.
    EXPECT_EQ(store.ReadDriverDownloadStatus("PCI\\VEN_10DE&DEV_0A65"), -1);
}

TEST_F(SettingsStoreTest, AFileWrittenByTheProgramReadsBackIdentically) {
    // One value per key, different from its default, Chinese text in every string.
    auto sampleInteger = [](const SettingDefinition& row) {
        // SchemeIndex gets 2 and AlertMargin 7, values both rules accept unchanged on OS 6. Other
        // integers get 100 plus the id, so each key differs.
        if (row.rule == SettingRule::SchemeIndex) return 2;
        return row.rule == SettingRule::AlertMargin ? 7 : 100 + static_cast<int>(row.id);
    };
    auto sampleFloat = [](const SettingDefinition& row) { return 1.25 + static_cast<int>(row.id); };
    auto sampleDate = [](const SettingDefinition& row) {
        // Days cycle through 1 to 28, which every month has: id 30 gives 30 % 28 + 1 = 3.
        return year_month_day{2024y, March, day{static_cast<unsigned>(row.id) % 28 + 1}};
    };
    auto sampleString = [](const SettingDefinition& row) { return "中文 " + std::string(row.key) + " 值"; };
    {
        // This store goes out of scope before a new one reads, so the values read back come from
        // the file.
        SettingsStore store(Context());
        for (const SettingDefinition& row : kSettingIndex) {
            SCOPED_TRACE(std::string(row.key));
            switch (row.type) {
                case SettingType::Bool:
                    ASSERT_TRUE(store.WriteBool(row.id, !store.DefaultBool(row.id)));
                    break;
                case SettingType::Integer:
                    ASSERT_TRUE(store.WriteInteger(row.id, sampleInteger(row)));
                    break;
                case SettingType::Float:
                    ASSERT_TRUE(store.WriteFloat(row.id, sampleFloat(row)));
                    break;
                case SettingType::Date:
                    ASSERT_TRUE(store.WriteDate(row.id, sampleDate(row)));
                    break;
                default:
                    ASSERT_TRUE(store.WriteString(row.id, sampleString(row)));
                    break;
            }
        }
        // Overwrites the sample string the loop gave ScoreVersion, which is why the reading loop
        // skips that key.
        ASSERT_TRUE(store.WriteString(SettingId::ScoreVersion, kCurrentScoreVersion));
    }
    SettingsStore store(Context());
    for (const SettingDefinition& row : kSettingIndex) {
        SCOPED_TRACE(std::string(row.key));
        switch (row.type) {
            case SettingType::Bool:
                // "SensorInTaskbar" is only written: it always reads as its default.
                EXPECT_EQ(store.ReadBool(row.id),
                          row.rule == SettingRule::NotRead ? store.DefaultBool(row.id) : !store.DefaultBool(row.id));
                break;
            case SettingType::Integer:
                EXPECT_EQ(store.ReadInteger(row.id), sampleInteger(row));
                break;
            case SettingType::Float:
                EXPECT_EQ(store.ReadFloat(row.id), sampleFloat(row));
                break;
            case SettingType::Date:
                EXPECT_EQ(store.ReadDate(row.id), sampleDate(row));
                break;
            default:
                if (row.id != SettingId::ScoreVersion) {
                    EXPECT_EQ(store.ReadString(row.id), sampleString(row));
                }
                break;
        }
    }
    const std::string bytes = ReadFile(m_file);
    // The sample string's Chinese prefix is stored as code page 936 bytes ahead of the key name.
    EXPECT_NE(bytes.find("SensorInTaskbarType=\xD6\xD0\xCE\xC4 SensorInTaskbarType"), std::string::npos)
        << "strings are stored as code page 936";
    // Neither value may begin with the encoded sample text, because both are enciphered.
    EXPECT_EQ(bytes.find("Password=\xD6\xD0"), std::string::npos) << "the password was stored in the clear";
    EXPECT_EQ(bytes.find("ComputerScore=\xD6\xD0"), std::string::npos) << "a score was stored in the clear";
}

TEST_F(SettingsStoreTest, InvalidStoredValuesAreCorrectedAndPricesAndPortsWrittenBack) {
    struct Case {
        SettingId id;
        int osMajorVersion;
        const char* stored;
        double expected;
        const char* fileAfter;  // the value in the file after the read
    };
    // Ports outside 1 to 65535 or not numbers become 8080, and prices outside 0.1 to 1000 or
    // unparsable become 0.48; both are written back. A negative TotalSavePower reads as 0 but
    // stays in the file. SchemeIndex is checked against the OS version and never rewritten, so 1
    // is kept on version 6 but read as 0 on version 5.
    const Case cases[] = {
        {SettingId::ProxyPort, 6, "0", 8080, "8080"},
        {SettingId::ProxyPort, 6, "1", 1, "1"},
        {SettingId::ProxyPort, 6, "65535", 65535, "65535"},
        {SettingId::ProxyPort, 6, "65536", 8080, "8080"},
        {SettingId::ProxyPort, 6, "-80", 8080, "8080"},
        {SettingId::ProxyPort, 6, "80x", 8080, "8080"},
        {SettingId::AlertMargin, 6, "0", 3, "3"},
        {SettingId::AlertMargin, 6, "20", 20, "20"},
        {SettingId::AlertMargin, 6, "21", 3, "3"},
        {SettingId::MoneyPerKWh, 6, "0.05", 0.48, "0.48"},
        {SettingId::MoneyPerKWh, 6, "0.1", 0.1, "0.1"},
        {SettingId::MoneyPerKWh, 6, "1000", 1000, "1000"},
        {SettingId::MoneyPerKWh, 6, "1000.01", 0.48, "0.48"},
        {SettingId::MoneyPerKWh, 6, "nan", 0.48, "0.48"},
        {SettingId::MoneyPerKWh, 6, "0,6", 0.48, "0.48"},
        {SettingId::TotalSavePower, 6, "-3.5", 0, "-3.5"},  // read as 0, not rewritten
        {SettingId::TotalSavePower, 6, "12.75", 12.75, "12.75"},
        {SettingId::SchemeIndex, 5, "1", 0, "1"},  // depends on the OS: the file keeps it
        {SettingId::SchemeIndex, 6, "1", 1, "1"},
        {SettingId::SchemeIndex, 5, "2", 2, "2"},
        {SettingId::SchemeIndex, 6, "3", 0, "3"},
        {SettingId::SchemeIndex, 6, "-1", 0, "-1"},
        {SettingId::CPUWarnning, 6, "121", 121, "121"},  // the options dialog checks thresholds
    };
    for (const Case& c : cases) {
        const SettingDefinition& row = SettingDefinitionOf(c.id);
        SCOPED_TRACE(std::string(row.key) + "=" + c.stored + " on OS " + std::to_string(c.osMajorVersion));
        // Each case starts from a file holding only this one key.
        WriteFile(m_file, "[" + std::string(row.section) + "]\r\n" + std::string(row.key) + "=" + c.stored + "\r\n");
        SettingsStore store(Context(c.osMajorVersion));
        // Integers widen to double so a single expected column serves both types.
        const double value = row.type == SettingType::Float ? store.ReadFloat(c.id) : store.ReadInteger(c.id);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(StoredLine(m_file, std::string(row.key)), c.fileAfter);
    }

    // When the file cannot be written (here its lock cannot be taken), the read still gives the
    // corrected value and the file stays as it is.
    WriteFile(m_file, "[Proxy]\r\nPort=0\r\n");
    std::filesystem::remove(platform::LockFilePathFor(m_file));
    // A directory where the lock file goes keeps the lock from being taken.
    std::filesystem::create_directory(platform::LockFilePathFor(m_file));
    SettingsStore store(Context());
    EXPECT_EQ(store.ReadInteger(SettingId::ProxyPort), 8080);
    EXPECT_EQ(StoredLine(m_file, "Port"), "0");
}

TEST_F(SettingsStoreTest, WritesStoreWhatAReadWouldGive) {
    // OS version 5, where reading SchemeIndex 1 would give 0, so the case below shows writes skip
    // that rule.
    SettingsStore store(Context(5));
    struct Case {
        SettingId id;
        double written;
        const char* stored;
    };
    // Writes apply the same corrections as reads, so 0 and 70000 store 8080 and NaN stores 0.48. A
    // negative or infinite TotalSavePower is stored as 0, even though a read keeps a stored
    // negative value in the file.
    const Case cases[] = {
        {SettingId::ProxyPort, 0, "8080"},
        {SettingId::ProxyPort, 70000, "8080"},
        {SettingId::ProxyPort, 443, "443"},
        {SettingId::MoneyPerKWh, 0.05, "0.48"},
        {SettingId::MoneyPerKWh, std::numeric_limits<double>::quiet_NaN(), "0.48"},
        {SettingId::MoneyPerKWh, 0.6, "0.6"},
        {SettingId::TotalSavePower, -2, "0"},
        {SettingId::TotalSavePower, std::numeric_limits<double>::infinity(), "0"},
        {SettingId::SchemeIndex, 1, "1"},  // the OS rule is applied when reading only
    };
    for (const Case& c : cases) {
        const SettingDefinition& row = SettingDefinitionOf(c.id);
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(c.written));
        ASSERT_TRUE(row.type == SettingType::Float ? store.WriteFloat(c.id, c.written)
                                                   : store.WriteInteger(c.id, static_cast<std::int32_t>(c.written)));
        EXPECT_EQ(StoredLine(m_file, std::string(row.key)), c.stored);
    }
}

TEST_F(SettingsStoreTest, ScoresCountOnlyUnderTheCurrentVersion) {
    // The stored form of 12345 under the default key, which the next test also produces.
    const std::string enciphered12345 = "73BDF5A33732F41FE348C7EF6862B220";
    struct Case {
        const char* version;  // nullptr: no "ScoreVersion" line
        std::string stored;   // the "ComputerScore" line's value; "-" for no line
        std::int32_t expected;
    };
    // A score counts only when ScoreVersion is exactly New4, case included. An empty, absent or
    // unenciphered value, or one that deciphers to something other than a whole number, gives 0,
    // while an enciphered -1 reads back as -1.
    const Case cases[] = {
        {"New4", enciphered12345, 12345},
        {"New3", enciphered12345, 0},
        {"new4", enciphered12345, 0},
        {nullptr, enciphered12345, 0},
        {"New4", "", 0},  // a run clears the scores with empty values
        {"New4", "-", 0},
        {"New4", EncryptSettingValue("-1", kDefaultSettingCipherKey), -1},
        {"New4", EncryptSettingValue("12a", kDefaultSettingCipherKey), 0},
        {"New4", "12345", 0},  // a clear number is not a stored score
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version ? c.version : "(none)") + " " + c.stored);
        // The file is rebuilt for each case and a new store opened on it.
        std::string text = "[Benchmark]\r\n";
        if (c.version) text += std::string("ScoreVersion=") + c.version + "\r\n";
        if (c.stored != "-") text += "ComputerScore=" + c.stored + "\r\n";
        WriteFile(m_file, text);
        SettingsStore store(Context());
        EXPECT_EQ(store.ReadScore(SettingId::ComputerScore), c.expected);
    }
}

TEST_F(SettingsStoreTest, AStoredScoreDeciphersWithThePublishedCipher) {
    SettingsStore store(Context());
    // Writing the version first makes the scores below count when read.
    ASSERT_TRUE(store.WriteString(SettingId::ScoreVersion, kCurrentScoreVersion));
    ASSERT_TRUE(store.WriteScore(SettingId::ComputerScore, 12345));
    ASSERT_TRUE(store.WriteScore(SettingId::ThreeDTestResult, -1));
    EXPECT_EQ(store.ReadScore(SettingId::ComputerScore), 12345);
    EXPECT_EQ(store.ReadScore(SettingId::ThreeDTestResult), -1);

    // The stored text, deciphered block by block with the plain cipher and the known key.
    const std::string stored = StoredLine(m_file, "ComputerScore");
    EXPECT_EQ(stored, "73BDF5A33732F41FE348C7EF6862B220");
    // 32 hex digits make one 16-byte block.
    ASSERT_EQ(stored.size(), 32u);
    Rc6::Block block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Each pair of hex digits becomes one byte of the block, in order.
        block[i] = static_cast<std::uint8_t>(std::stoul(stored.substr(2 * i, 2), nullptr, 16));
    }
    const Rc6::Block plain = Rc6(kDefaultSettingCipherKey).DecryptBlock(block);
    // The plain text is the decimal digits padded with zero bytes to the block size: 5 + 11 = 16.
    EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string("12345") + std::string(11, '\0'));
}

TEST_F(SettingsStoreTest, TheProgramTakesItsCipherKeyFromTheRegistry) {
    const std::filesystem::path registryFolder = m_dir / "registry";
    // The registry layer is pointed at a folder inside the temporary folder for the rest of the
    // test.
    test::ScopedEnv registryEnv("TESSEL_REGISTRY_DIR", registryFolder.string());
    // This lookup answers only XDG_CONFIG_HOME, so the user key file lands at
    // config/tessel/private/settings.key inside the temporary folder.
    const platform::EnvironmentLookup environment = [this](const std::string& name) -> std::optional<std::string> {
        if (name == "XDG_CONFIG_HOME") return (m_dir / "config").string();
        return std::nullopt;
    };

    // No value: the key every earlier file was written with.
    SettingsContext context = ProgramSettingsContext(Folders(), 6, environment);
    EXPECT_EQ(context.settingsFile, m_dir / "Kestrix.set");
    EXPECT_EQ(context.defaultDataFolder, m_dir / "data");
    EXPECT_EQ(context.userKeyFile, m_dir / "config" / "tessel" / "private" / "settings.key");
    EXPECT_EQ(context.cipherKey, kDefaultSettingCipherKey);

    // Writes into the same folder the environment variable names, so the contexts built below see
    // the value.
    RegistrySettings registry{platform::RegistryStore(registryFolder)};
    // A hex key in the registry replaces the default once a new context is built.
    ASSERT_TRUE(registry.WriteString(RegistryValueId::SettingKey, "00112233445566778899AABBCCDDEEFF"));
    context = ProgramSettingsContext(Folders(), 6, environment);
    const SettingCipherKey other = *ParseSettingCipherKey("00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(context.cipherKey, other);
    SettingsStore store(context);
    ASSERT_TRUE(store.WriteString(SettingId::ScoreVersion, kCurrentScoreVersion));
    ASSERT_TRUE(store.WriteScore(SettingId::MemoryScore, 777));
    // The stored score is the enciphered text under the registry key.
    EXPECT_EQ(StoredLine(m_file, "MemoryScore"), EncryptSettingValue("777", other));
    EXPECT_EQ(store.ReadScore(SettingId::MemoryScore), 777);

    // A registry value that does not parse as a key falls back to the default key instead of
    // failing.
    ASSERT_TRUE(registry.WriteString(RegistryValueId::SettingKey, "not a key"));
    EXPECT_EQ(ProgramSettingsContext(Folders(), 6, environment).cipherKey, kDefaultSettingCipherKey);
}

TEST_F(SettingsStoreTest, TheProxyPasswordIsNeverStoredOrTracedInTheClear) {
    std::vector<std::string> traces;
    // Captures every log line so it can be searched for the secret afterwards.
    log::SetSink([&](std::string_view line) { traces.emplace_back(line); });
    log::Configure("settings");

    const TProxySetting proxy{true, "10.1.2.3", 3128, "用户", "s3cret-密码"};
    SettingsStore store(Context());
    ASSERT_TRUE(store.WriteProxySetting(proxy));
    const std::string firstStored = StoredLine(m_file, "Password");
    // A separate store reads the value back, so it comes from the file.
    EXPECT_EQ(SettingsStore(Context()).ReadProxySetting(), proxy);
    // A second write of the same password lets the two stored texts be compared.
    ASSERT_TRUE(store.WriteProxySetting(proxy));

    // The sink is detached while traces still exists, so nothing logged afterwards lands in it.
    log::SetSink({});
    log::Configure("");

    EXPECT_EQ(ReadFile(m_file).find("s3cret"), std::string::npos);
    EXPECT_TRUE(firstStored.starts_with("{RC6-CTR}")) << firstStored;
    EXPECT_NE(StoredLine(m_file, "Password"), firstStored) << "the same nonce was used twice";
    // The user name is stored as code page 936 bytes, not enciphered.
    EXPECT_EQ(StoredLine(m_file, "Username"), "\xD3\xC3\xBB\xA7");
    const std::filesystem::path keyFile = Context().userKeyFile;
    // The key file is readable only by its owner, and its folder is closed to others.
    EXPECT_EQ(ModeOf(keyFile), 0600u);
    EXPECT_EQ(ModeOf(keyFile.parent_path()), 0700u);

    bool tracedTheKey = false;
    for (const std::string& line : traces) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        // substr(9, 16) skips the nine-character {RC6-CTR} tag and takes the next 16 characters of
        // the stored text, which must not be logged either.
        EXPECT_EQ(line.find(firstStored.substr(9, 16)), std::string::npos) << line;
        // Logs must still name the key being written.
        tracedTheKey = tracedTheKey || line.find("[Proxy] Password") != std::string::npos;
    }
    EXPECT_TRUE(tracedTheKey) << "writes name their section and key";
}

TEST_F(SettingsStoreTest, SecretsOfOtherKeysAndOlderFiles) {
    // A password from a file written before passwords were enciphered is used and enciphered.
    WriteFile(m_file, "[Proxy]\r\nUseProxy=1\r\nPassword=old secret\r\n");
    {
        SettingsStore store(Context());
        // Reading a clear password also enciphers it and writes it back to the file.
        EXPECT_EQ(store.ReadString(SettingId::ProxyPassword), "old secret");
    }
    EXPECT_TRUE(StoredLine(m_file, "Password").starts_with("{RC6-CTR}")) << ReadFile(m_file);
    EXPECT_EQ(SettingsStore(Context()).ReadString(SettingId::ProxyPassword), "old secret");

    // Another user's key (or a lost key file) cannot read it: the default, and the file is kept.
    const std::string before = ReadFile(m_file);
    SettingsContext stranger = Context();
    stranger.userKeyFile = m_dir / "stranger" / "settings.key";
    // With no key file the read gives the empty default, and a newly made key at that path does
    // not decipher it either.
    EXPECT_EQ(SettingsStore(stranger).ReadString(SettingId::ProxyPassword), "");
    ASSERT_TRUE(LoadOrCreateUserKey(stranger.userKeyFile, SystemRandomBytes));
    EXPECT_EQ(SettingsStore(stranger).ReadString(SettingId::ProxyPassword), "");
    // A failed decipher never rewrites the stored value.
    EXPECT_EQ(ReadFile(m_file), before);

    // Without a place for the key, a password is not stored at all, and neither is the rest of
    // its group; an empty password needs no key.
    SettingsContext keyless = Context();
    // An empty path means there is no place for a key.
    keyless.userKeyFile.clear();
    SettingsStore store(keyless);
    // The proxy setting is written as one group, so refusing the password also refuses the server,
    // port and user.
    EXPECT_FALSE(store.WriteProxySetting({true, "10.9.9.9", 8000, "u", "p"}));
    EXPECT_EQ(ReadFile(m_file), before);
    // An empty password needs no key, and the whole group is stored.
    EXPECT_TRUE(store.WriteProxySetting({true, "10.9.9.9", 8000, "u", ""}));
    EXPECT_EQ(StoredLine(m_file, "Password"), "");
    EXPECT_EQ(StoredLine(m_file, "Server"), "10.9.9.9");
}

TEST_F(SettingsStoreTest, KeysAreUsedWithTheirOwnType) {
    SettingsStore store(Context());
    // A key used through the wrong typed method throws before the file is touched, so even a
    // wrong-typed write creates no file.
    EXPECT_THROW(store.ReadBool(SettingId::ProxyPort), std::invalid_argument);
    EXPECT_THROW(store.ReadInteger(SettingId::MoneyPerKWh), std::invalid_argument);
    EXPECT_THROW(store.WriteString(SettingId::UseProxy, "1"), std::invalid_argument);
    EXPECT_THROW(store.ReadScore(SettingId::ScoreVersion), std::invalid_argument);
    EXPECT_THROW(store.WriteScore(SettingId::TotalRankData, 1), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(SettingsStoreTest, ATakenValueIsGoneFromTheFile) {
    SettingsStore store(Context());
    ASSERT_TRUE(store.WriteString(SettingId::SavePath, "/data/drivers"));
    ASSERT_TRUE(store.WriteString(SettingId::InstanceID, "PCI\\VEN_8086&DEV_5917\\0000:00:02.0"));
    // TakeString returns the value and deletes its key, so a second take gives the empty default.
    EXPECT_EQ(store.TakeString(SettingId::InstanceID), "PCI\\VEN_8086&DEV_5917\\0000:00:02.0");
    EXPECT_FALSE(store.File().ReadValue("Driver", "InstanceID"));
    EXPECT_EQ(store.TakeString(SettingId::InstanceID), "");
    EXPECT_EQ(store.ReadString(SettingId::SavePath), "/data/drivers");  // its neighbour stays

    // A missing file stays missing.
    std::filesystem::remove(m_file);
    // Taking from a missing file gives the default and creates nothing.
    EXPECT_EQ(store.TakeString(SettingId::InstanceID), "");
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(SettingsStoreTest, WritersInSeveralThreadsLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kGroups = 5;
    // 4 threads × 5 groups × 4 writes give 80 distinct drivers.
    constexpr int kPerGroup = 4;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([this, thread] {
            // Each thread has its own store on the same file, so groups from different threads
            // must not overwrite each other's writes in the file.
            SettingsStore store(Context());
            for (int group = 0; group < kGroups; ++group) {
                EXPECT_TRUE(store.WriteGroup([&] {
                    for (int i = 0; i < kPerGroup; ++i) {
                        // Numbers are unique across threads: thread 1, group 2, item 3 gives (1 ×
                        // 5 + 2) × 4 + 3 = 31.
                        const int number = (thread * kGroups + group) * kPerGroup + i;
                        store.WriteDriverDownloadStatus("driver" + std::to_string(number), number);
                    }
                }));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    SettingsStore store(Context());
    // Every number from 0 to 79 must read back, showing that no group erased another's writes.
    for (int number = 0; number < kThreads * kGroups * kPerGroup; ++number) {
        EXPECT_EQ(store.ReadDriverDownloadStatus("driver" + std::to_string(number)), number);
    }
}

}  // namespace
}  // namespace tessel
