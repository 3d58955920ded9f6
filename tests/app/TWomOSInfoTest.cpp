/*
 * Tests TWomOSInfo::Create and the helpers around it. An OsProfile gives version, product type,
 * suite mask, service pack text and flags; ParseOsProfile builds one from "key=value;" text, and
 * ResolveOsProfile or LoadOsProfile chooses among text sources. Create derives the name, edition,
 * server flag and version gates from the profile. It reads component versions, folders and the
 * browser path through OsComponentSources callbacks. Most tests give empty sources or the
 * Components fixture's maps; the last one goes through RegistryStore files in a folder named by
 * TESSEL_REGISTRY_DIR.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/TWomOSInfo.h"
#include "core/GlobalState.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// Sources that know nothing: the state of a Linux machine.
OsComponentSources NoComponents() {
    // Value-initialized sources, with no folders and no lookups.
    return {};
}

TEST(TWomOSInfo, DefaultsToASixtyFourBitWorkstationWithVersion61) {
    // A default profile is version 6.1 with product type 1, and is64Bit follows the test build's
    // pointer size.
    const auto info = TWomOSInfo::Create(OsProfile{}, NoComponents());
    EXPECT_EQ(info.majorVersion, 6);
    EXPECT_EQ(info.minorVersion, 1);
    EXPECT_EQ(info.name, "7");
    EXPECT_EQ(info.productType, 1);
    EXPECT_FALSE(info.server);
    EXPECT_EQ(info.is64Bit, sizeof(void*) == 8);
    EXPECT_TRUE(info.IsVistaOrLater());
    EXPECT_TRUE(info.IsWin7OrLater());
    EXPECT_FALSE(info.UsesDeskBandNotifications());  // no browser to ask
    for (const auto* field : {&info.edition, &info.servicePack, &info.commonControlsVersion, &info.browserVersion,
                              &info.directXVersion, &info.dotNetVersion, &info.openGlVersion}) {
        EXPECT_EQ(*field, "");
    }
    EXPECT_TRUE(info.programFilesFolder.empty());
    EXPECT_TRUE(info.defaultProgramFilesFolder.empty());
}

TEST(OsProfile, TextOverridesOnlyTheKeysItGives) {
    // Spaces around keys, values and separators are ignored, suite takes hex, and metrics is a
    // comma list; keys not given keep their defaults.
    const auto xp = ParseOsProfile(
        " version = 5.1.2600 ; servicepack=Service Pack 3;suite=0x0200; 64bit=0;metrics=tabletpc, starter");
    ASSERT_TRUE(xp);
    EXPECT_EQ(xp->major, 5);
    EXPECT_EQ(xp->minor, 1);
    EXPECT_EQ(xp->build, 2600);
    EXPECT_EQ(xp->servicePackText, "Service Pack 3");
    EXPECT_EQ(xp->suiteMask, 0x200u);
    EXPECT_FALSE(xp->is64Bit);
    EXPECT_TRUE(xp->tabletPc && xp->starter && !xp->mediaCenter);
    EXPECT_EQ(xp->productType, 1);  // not given: the default

    // Each is rejected: a one-part or non-numeric version, a build of 99999, a 64bit value other
    // than 0 or 1, an out-of-range product type, an unknown metric or key, a key without "=", bad
    // hex, and a negative product. Empty text is accepted and gives all defaults.
    const char* invalid[] = {"version=6",    "version=6.x", "version=6.1.99999", "64bit=yes",  "producttype=300",
                             "metrics=blue", "colour=red",  "version",           "suite=0xZZ", "product=-1"};
    for (const char* text : invalid) EXPECT_FALSE(ParseOsProfile(text)) << text;
    EXPECT_TRUE(ParseOsProfile(""));
}

TEST(OsProfile, TheEnvironmentComesBeforeTheSettingAndBadTextIsPassedOver) {
    // The first argument wins when it parses; otherwise the second does; otherwise the defaults
    // apply. So "bad" falls through to "version=6.0" and gives minor 0, an empty first argument
    // gives defaults with minor 1, and two bad texts give 6.1.
    EXPECT_EQ(ResolveOsProfile("version=5.1", "version=6.0").major, 5);
    EXPECT_EQ(ResolveOsProfile("version=bad", "version=6.0").minor, 0);
    EXPECT_EQ(ResolveOsProfile(std::nullopt, "version=10.0").major, 10);
    EXPECT_EQ(ResolveOsProfile("", std::nullopt).minor, 1);
    const auto fallback = ResolveOsProfile("bad", "also bad");
    EXPECT_EQ(fallback.major, 6);
    EXPECT_EQ(fallback.minor, 1);

    // The lookup is asked for TESSEL_OS_PROFILE. When it returns nothing, the setting text
    // "version=6.0" applies, as the last line shows with minor 0.
    const auto fromEnvironment =
        LoadOsProfile("version=6.0", [](const std::string& name) -> std::optional<std::string> {
            if (name == "TESSEL_OS_PROFILE") return "version=6.2;producttype=3";
            return std::nullopt;
        });
    EXPECT_EQ(fromEnvironment.minor, 2);
    EXPECT_EQ(fromEnvironment.productType, 3);
    EXPECT_EQ(LoadOsProfile("version=6.0", [](const std::string&) { return std::optional<std::string>(); }).minor, 0);
}

TEST(TWomOSInfo, NamesByVersion) {
    struct Case {
        int major;
        int minor;
        const char* name;
    };
    // Within majors 4, 5 and 6, an unlisted minor gives an empty name, while majors outside them
    // (10, 0, 3) give "Invalidated".
    const Case cases[] = {
        {4, 10, "98"},
        {4, 90, "Me"},
        {4, 0, ""},
        {5, 0, "2000"},
        {5, 1, "XP"},
        {5, 2, "2003"},
        {5, 3, ""},
        {6, 0, "Vista"},
        {6, 1, "7"},
        {6, 2, "8"},
        {6, 3, ""},
        {10, 0, "Invalidated"},
        {0, 0, "Invalidated"},
        {3, 51, "Invalidated"},
    };
    for (const auto& c : cases) EXPECT_EQ(OsNameFor(c.major, c.minor), c.name) << c.major << "." << c.minor;
}

TEST(TWomOSInfo, EditionNameAndServicePackFromTheProfile) {
    struct Case {
        const char* profile;
        const char* name;
        const char* edition;
        const char* servicePack;
        bool server;
    };
    // For 6.x, the product number picks the edition (6 gives Business, 48 gives Professional, 19
    // gives nothing). For 5.x, the edition comes from suite bits, metrics and product type.
    // "Service Pack N" shortens to "SPN", and a text with no number gives "". Product types 2 and
    // 3 mark a server, and 4.10 is a server even with the default type 1.
    const Case cases[] = {
        {"version=6.0;producttype=3", "2008", "", "", true},
        {"version=6.0;producttype=1;product=6", "Vista", "Business", "", false},
        {"version=6.1;product=48;servicepack=Service Pack 1", "7", "Professional", "SP1", false},
        {"version=6.1;product=19", "7", "", "", false},  // a gap in the edition table
        {"version=6.3;product=48", "", "Professional", "", false},
        {"version=5.1;suite=0x200;servicepack=Service Pack 3", "XP", "Home Edition", "SP3", false},
        {"version=5.1;suite=0x200;metrics=mediacenter", "XP", "Media Center Edition", "", false},
        {"version=5.1;suite=0x40", "XP", "Embedded", "", false},
        {"version=5.1", "XP", "Professional", "", false},
        {"version=5.0;producttype=1", "2000", "", "", false},
        {"version=5.0;producttype=3;suite=0x82", "2000", "Datacenter Server", "", true},
        {"version=5.0;producttype=2;suite=0x2", "2000", "Advanced Server", "", true},
        {"version=5.2;producttype=3;suite=0x4400", "2003", "Web Edition", "", true},
        {"version=5.2;producttype=3;suite=0x4000", "2003", "Compute Cluster Edition", "", true},
        {"version=5.2;producttype=3;metrics=serverr2", "2003", "Server 2003 R2", "", true},
        {"version=5.2;producttype=3", "2003", "Server", "", true},
        {"version=5.2;producttype=3;suite=0x2;metrics=serverr2", "2003", "Enterprise Edition", "", true},
        {"version=4.10;servicepack=Service Pack 1", "98", "", "", true},  // no product type before 5
        {"version=5.1;servicepack=Service Pack ", "XP", "Professional", "", false},
    };
    for (const auto& c : cases) {
        const auto profile = ParseOsProfile(c.profile);
        ASSERT_TRUE(profile) << c.profile;
        const auto info = TWomOSInfo::Create(*profile, NoComponents());
        EXPECT_EQ(info.name, c.name) << c.profile;
        EXPECT_EQ(info.edition, c.edition) << c.profile;
        EXPECT_EQ(info.servicePack, c.servicePack) << c.profile;
        EXPECT_EQ(info.server, c.server) << c.profile;
    }
}

TEST(TWomOSInfo, VersionGates) {
    struct Case {
        const char* profile;
        bool vista;
        bool win7;
    };
    // 7.0 passes both gates, so they compare the version numbers rather than the name.
    const Case cases[] = {
        {"version=5.2", false, false},
        {"version=6.0", true, false},
        {"version=6.1", true, true},
        {"version=7.0", true, true},
    };
    for (const auto& c : cases) {
        const auto info = TWomOSInfo::Create(*ParseOsProfile(c.profile), NoComponents());
        EXPECT_EQ(info.IsVistaOrLater(), c.vista) << c.profile;
        EXPECT_EQ(info.IsWin7OrLater(), c.win7) << c.profile;
    }
}

TEST(TWomOSInfo, DotNetVersionTakesTheHighestCompleteChain) {
    struct Case {
        bool v20, v30, v35, v11, v10;
        const char* version;
    };
    // Arguments are in the order 2.0, 3.0, 3.5, 1.1, 1.0. Version 3.5 needs 3.0 and 2.0, and 3.0
    // needs 2.0, while 1.1 counts without 1.0.
    const Case cases[] = {
        {true, true, true, true, true, "3.5"},
        {true, false, true, false, false, "2.0"},  // 3.5 without 3.0 does not count
        {true, true, false, false, false, "3.0"},
        {false, true, true, true, false, "1.1"},  // nor without 2.0
        {false, false, false, false, true, "1.0"},
        {false, false, false, false, false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DotNetVersionFor(c.v20, c.v30, c.v35, c.v11, c.v10), c.version);
}

// A Windows-like machine described through the sources: registry values, files and their versions.
class Components : public ::testing::Test {
protected:
    // Registry lookups are keyed "key|name" in the maps. A file exists only if it has a version
    // entry, and an unknown file's version is empty. Paths are compared in generic form, so "/"
    // separators are used throughout.
    OsComponentSources Sources() {
        OsComponentSources sources;
        sources.systemFolder = "/c/Windows/system32";
        sources.systemDrive = "/c";
        sources.machineString = [this](std::string_view key, std::string_view name) -> std::optional<std::string> {
            const auto found = m_strings.find(std::string(key) + "|" + std::string(name));
            if (found == m_strings.end()) return std::nullopt;
            return found->second;
        };
        sources.machineDword = [this](std::string_view key, std::string_view name) -> std::optional<std::uint32_t> {
            const auto found = m_dwords.find(std::string(key) + "|" + std::string(name));
            if (found == m_dwords.end()) return std::nullopt;
            return found->second;
        };
        sources.fileVersion = [this](const std::filesystem::path& file) {
            const auto found = m_versions.find(file.generic_string());
            return found == m_versions.end() ? std::string() : found->second;
        };
        sources.fileExists = [this](const std::filesystem::path& file) {
            return m_versions.contains(file.generic_string());
        };
        return sources;
    }

    std::map<std::string, std::string> m_strings;
    std::map<std::string, std::uint32_t> m_dwords;
    std::map<std::string, std::string> m_versions;
};

TEST_F(Components, VersionsComeFromProgramFilesThenTheDefaultFolder) {
    // The registry's Program Files value points at /d/Apps, while the default folder is expected
    // to be the system drive plus "/Program Files".
    m_strings[R"(SOFTWARE\Microsoft\Windows\CurrentVersion|ProgramFilesDir)"] = "/d/Apps";
    m_strings[R"(Software\Microsoft\DirectX|Version)"] = " 4.09.00.0904 ";
    m_strings[R"(SOFTWARE\Microsoft\MessengerService|InstallationDirectory)"] = "/c/Messenger";
    m_dwords[R"(Software\Microsoft\NET Framework Setup\NDP\v2.0.50727|Install)"] = 1;
    // Because 3.0 is not installed, the 3.5 value set below cannot extend the chain, and the
    // result stops at 2.0.
    m_dwords[R"(Software\Microsoft\NET Framework Setup\NDP\v3.0\Setup|InstallSuccess)"] = 2;  // not 1: no
    m_dwords[R"(Software\Microsoft\NET Framework Setup\NDP\v3.5|Install)"] = 1;
    m_versions["/c/Windows/system32/ComCtl32.dll"] = "6.10.7601.17514";
    m_versions["/d/Apps/Outlook Express/msimn.exe"] = "6.1.7600.16385";        // found in Program Files
    m_versions["/c/Program Files/MSN Messenger/msnmsgr.exe"] = "14.0.8117\t";  // only in the default folder
    m_versions["/c/Program Files/Windows Media Player/Mplayer2.exe"] = "6.4.9.1130";
    // The browser exists only under "Program Files (x86)", which the two checks below show is not
    // where it is looked for.
    m_versions["/c/Program Files (x86)/Internet Explorer/IExplore.exe"] = "8.00.7600.16385";
    m_versions["/c/Messenger/msmsgs.exe"] = "4.7.3001";

    GlobalState state;
    const auto info = TWomOSInfo::Create(OsProfile{}, Sources(), &state);
    EXPECT_EQ(info.programFilesFolder, "/d/Apps");
    EXPECT_EQ(info.defaultProgramFilesFolder, "/c/Program Files");
    EXPECT_EQ(info.commonControlsVersion, "6.10.7601.17514");
    EXPECT_EQ(info.mailClientVersion, "6.1.7600.16385");
    // Outer whitespace, including the tab, is trimmed; the DirectX registry value loses its spaces
    // the same way.
    EXPECT_EQ(info.messengerVersion, "14.0.8117");      // trimmed
    EXPECT_EQ(info.mediaPlayerVersion, "6.4.9.1130");   // wmplayer.exe is missing: Mplayer2.exe
    EXPECT_EQ(info.browserVersion, "8.00.7600.16385");  // the 32-bit Program Files of the system drive
    EXPECT_EQ(info.directXVersion, "4.09.00.0904");
    EXPECT_EQ(info.dotNetVersion, "2.0");
    EXPECT_EQ(info.windowsMessengerVersion, "4.7.3001");
    // Empty because no file entry is given for it.
    EXPECT_EQ(info.openGlVersion, "");
    EXPECT_TRUE(info.UsesDeskBandNotifications());
    // Neither Program Files folder holds the browser, so the URL opener gets none.
    EXPECT_TRUE(state.browserPath.empty());

    // With the browser under the default folder, Create fills both browserVersion and the state's
    // browserPath from it.
    m_versions["/c/Program Files/Internet Explorer/IExplore.exe"] = "7.0.6000";
    const auto withBrowser = TWomOSInfo::Create(OsProfile{}, Sources(), &state);
    EXPECT_EQ(withBrowser.browserVersion, "7.0.6000");
    EXPECT_EQ(state.browserPath.generic_string(), "/c/Program Files/Internet Explorer/IExplore.exe");
}

TEST(TWomOSInfo, DeskBandNotificationsFollowTheBrowserVersion) {
    struct Case {
        const char* name;
        const char* browser;
        bool deskBand;
    };
    const Case cases[] = {
        {"7", "8.00.7600", true}, {"7", "10.0.9200", true},    {"7", "11.0.9600", false}, {"XP", "6.00.2900", true},
        {"XP", "5.50", false},    {"2000", "6.0.2800", false}, {"7", "", false},
    };
    for (const auto& c : cases) {
        TWomOSInfo info;
        info.name = c.name;
        info.browserVersion = c.browser;
        EXPECT_EQ(info.UsesDeskBandNotifications(), c.deskBand) << c.name << " " << c.browser;
    }
}

// The registry stand-in is where the platform sources look for the machine's values.
TEST(TWomOSInfo, PlatformSourcesReadTheRegistryStandIn) {
    test::TempDir registry;
    // The environment variable points the platform sources at this folder, so Create without
    // sources reads what RegistryStore writes here.
    test::ScopedEnv folder("TESSEL_REGISTRY_DIR", registry.Path().string());
    platform::RegistryStore store(registry.Path());
    using Root = platform::RegistryStore::Root;
    ASSERT_TRUE(store.WriteString(Root::LocalMachine, R"(Software\Microsoft\DirectX)", "Version", "4.09.00.0904"));
    ASSERT_TRUE(
        store.WriteDword(Root::LocalMachine, R"(Software\Microsoft\NET Framework Setup\NDP\v2.0.50727)", "Install", 1));
    const auto info = TWomOSInfo::Create(OsProfile{});
    EXPECT_EQ(info.directXVersion, "4.09.00.0904");
    EXPECT_EQ(info.dotNetVersion, "2.0");
    EXPECT_EQ(info.commonControlsVersion, "");  // no system folder here
}

}  // namespace
}  // namespace tessel
