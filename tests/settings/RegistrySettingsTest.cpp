/*
 * Tests RegistrySettings over a RegistryStore rooted in a temporary directory, which
 * FromEnvironment finds through TESSEL_REGISTRY_DIR. Each value id has a definition that gives its
 * root and its name under Software\Tessel. Reads fall back to defaults for missing, empty or
 * wrongly typed values. The setting cipher key falls back to the built-in key unless the stored
 * text parses as a key. The raw store checks where each write lands.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/RegistryStore.h"
#include "settings/RegistrySettings.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using Root = platform::RegistryStore::Root;

// Members are built in declaration order: the directory first, then the variable naming it, then
// the raw store over the same directory.
class RegistrySettingsTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    test::ScopedEnv m_env{"TESSEL_REGISTRY_DIR", m_dir.Path().string()};
    platform::RegistryStore m_raw{m_dir.Path()};
};

TEST_F(RegistrySettingsTest, DefaultsWhenMissingOrEmpty) {
    auto registry = RegistrySettings::FromEnvironment();
    ASSERT_TRUE(registry);
    struct Case {
        RegistryValueId id;
        const char* missing;
        const char* empty;  // what a stored empty string reads as
    };
    // A missing value and a stored empty string read the same. VendorId gives Tessel, both keys
    // give their built-in text, and the others give empty.
    const Case cases[] = {
        {RegistryValueId::SetupPath, "", ""},
        {RegistryValueId::VendorId, "Tessel", "Tessel"},
        {RegistryValueId::VendorEx, "", ""},
        {RegistryValueId::SettingKey, "5D0E93C427A16F38D24B801CE97506BA", "5D0E93C427A16F38D24B801CE97506BA"},
        {RegistryValueId::ReportKey, "9C03B1E7A25F4D6E81B7C4A05D3E92F6", "9C03B1E7A25F4D6E81B7C4A05D3E92F6"},
    };
    for (const Case& c : cases) {
        const auto& definition = RegistrySettings::Definition(c.id);
        SCOPED_TRACE(std::string(definition.name));
        EXPECT_EQ(registry->ReadString(c.id), c.missing);
        // The empty string is written through the raw store at the id's own root, bypassing
        // RegistrySettings.
        ASSERT_TRUE(m_raw.WriteString(definition.root, "Software\\Tessel", definition.name, ""));
        EXPECT_EQ(registry->ReadString(c.id), c.empty);
    }
    // An unset bool reads false.
    EXPECT_FALSE(registry->ReadBool(RegistryValueId::IsNotifyRun));
    // The built-in keys are the defaults, so settings written before still read.
    EXPECT_EQ(registry->ReadSettingCipherKey(), kDefaultSettingCipherKey);
    EXPECT_EQ(registry->ReadReportKey(), "9C03B1E7A25F4D6E81B7C4A05D3E92F6");
}

TEST_F(RegistrySettingsTest, ValuesLandUnderTheirRootAndReadBack) {
    auto registry = RegistrySettings::FromEnvironment();
    ASSERT_TRUE(registry);
    ASSERT_TRUE(registry->WriteString(RegistryValueId::SetupPath, "/opt/tessel/"));
    ASSERT_TRUE(registry->WriteString(RegistryValueId::VendorId, "渠道"));
    ASSERT_TRUE(registry->WriteBool(RegistryValueId::IsNotifyRun, true));
    ASSERT_TRUE(registry->WriteString(RegistryValueId::ReportKey, "another report key"));

    EXPECT_EQ(m_raw.ReadString(Root::LocalMachine, "Software\\Tessel", "Setup Path"), "/opt/tessel/");
    // Key path and value name match regardless of case.
    EXPECT_EQ(m_raw.ReadString(Root::LocalMachine, "SOFTWARE\\tessel", "vendorid"), "渠道");
    // The bool goes under CurrentUser as a DWORD, 1 for true, and nothing is written under
    // LocalMachine.
    EXPECT_EQ(m_raw.ReadDword(Root::CurrentUser, "Software\\Tessel", "IsNotifyRun"), 1u);
    EXPECT_FALSE(m_raw.ReadDword(Root::LocalMachine, "Software\\Tessel", "IsNotifyRun"));

    EXPECT_EQ(registry->ReadString(RegistryValueId::VendorId), "渠道");
    EXPECT_TRUE(registry->ReadBool(RegistryValueId::IsNotifyRun));
    EXPECT_EQ(registry->ReadReportKey(), "another report key");
    ASSERT_TRUE(registry->WriteBool(RegistryValueId::IsNotifyRun, false));
    EXPECT_FALSE(registry->ReadBool(RegistryValueId::IsNotifyRun));
}

TEST_F(RegistrySettingsTest, AMalformedCipherKeyFallsBackToTheBuiltInOne) {
    auto registry = RegistrySettings::FromEnvironment();
    ASSERT_TRUE(registry);
    // 31 hex digits, and 32 characters that are not hex, both give the built-in key.
    for (const char* bad : {"5D0E93C427A16F38D24B801CE97506B", "not hexadecimal at all, 32 chars"}) {
        ASSERT_TRUE(registry->WriteString(RegistryValueId::SettingKey, bad));
        EXPECT_EQ(registry->ReadSettingCipherKey(), kDefaultSettingCipherKey) << bad;
    }
    // Lowercase hex is read two digits per byte, so 00 to 0f give 0 to 15.
    ASSERT_TRUE(registry->WriteString(RegistryValueId::SettingKey, "000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(registry->ReadSettingCipherKey(),
              (SettingCipherKey{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // A value of another type reads as missing.
    ASSERT_TRUE(m_raw.WriteDword(Root::LocalMachine, "Software\\Tessel", "SettingKey", 5));
    EXPECT_EQ(registry->ReadSettingCipherKey(), kDefaultSettingCipherKey);
    // ReadBool on an id that holds a string throws.
    EXPECT_THROW(registry->ReadBool(RegistryValueId::VendorId), std::invalid_argument);
}

}  // namespace
}  // namespace tessel
