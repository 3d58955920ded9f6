/*
 * Checks shared program state and small helpers. Modal-dialog scopes in GlobalState hide popups
 * and nest, and a mirror callback follows the tray state. File versions and sizes are read, and
 * special folders are derived from HOME and XDG_CONFIG_HOME. Font smoothing is decided from
 * version, system answer and registry, and taskbar texts and the default sensor are chosen from
 * plain facts. Each test builds its own state or temporary folder, so none depends on another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FileHelpers.h"
#include "app/FontHelpers.h"
#include "core/GlobalState.h"
#include "monitor/TaskbarSensor.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

TEST(GlobalState, ModalScopesNestAndHideThePopups) {
    GlobalState state;
    int hides = 0;
    state.SetPopupHider([&] { ++hides; });
    state.popupInUse[3] = true;
    state.stackedPopupOffset = true;
    {
        // Opening a scope sets modalDialog, clears the popup-in-use slots and the stacked offset,
        // and calls the hider. The inner scope calls the hider again, which is why two hides are
        // counted.
        const ModalDialogScope outer(state);
        EXPECT_TRUE(state.modalDialog);
        EXPECT_FALSE(state.popupInUse[3]);
        EXPECT_FALSE(state.stackedPopupOffset);
        { const ModalDialogScope inner(state); }
        EXPECT_TRUE(state.modalDialog);  // the inner dialog closing leaves the outer one's flag
    }
    // Only the end of the outer scope clears the flag.
    EXPECT_FALSE(state.modalDialog);
    EXPECT_EQ(hides, 2);
}

TEST(GlobalState, MinimisedToTrayIsMirrored) {
    GlobalState state;
    state.SetMinimizedToTray(true);  // nobody mirrors yet
    EXPECT_TRUE(state.minimizedToTray);
    std::vector<bool> mirrored;
    // The mirror receives only changes made after it is set, not the current value, so the earlier
    // true is absent from the list.
    state.SetMinimizedToTrayMirror([&](bool minimized) { mirrored.push_back(minimized); });
    state.SetMinimizedToTray(false);
    state.SetMinimizedToTray(true);
    EXPECT_EQ(mirrored, (std::vector<bool>{false, true}));
    EXPECT_EQ(FormatVersionStatusText("1.0.0.1", "2.3"), "主程序版本: 1.0.0.1  主设备库版本: 2.3");
}

TEST(FileHelpers, VersionsOfOurBinaries) {
    const auto binary = test::Fixture("elf/elf64-le.o");
    // An ELF object fixture stands in for the program's binaries. Both lookups give its version as
    // 1.0.0.1.
    EXPECT_EQ(GetFileVersionNumbers(binary), "1.0.0.1");
    // Key names match regardless of case, as "fileversion" shows. A key with no value, such as
    // CompanyName, gives empty text.
    EXPECT_EQ(GetFileVersionString(binary, "fileversion"), "1.0.0.1");
    EXPECT_EQ(GetFileVersionString(binary, "ProductVersion"), "1.0.0.1");
    EXPECT_EQ(GetFileVersionString(binary, "CompanyName"), "");

    test::TempDir folder;
    test::WriteFile(folder / "script.sh", "#!/bin/sh\n");
    // A file without version data and a missing file both yield empty text, not an error.
    EXPECT_EQ(GetFileVersionNumbers(folder / "script.sh"), "");
    EXPECT_EQ(GetFileVersionString(folder / "missing", "FileVersion"), "");
}

TEST(FileHelpers, SizesAndSpecialFolders) {
    test::TempDir folder;
    test::WriteFile(folder / "five", "12345");
    EXPECT_EQ(GetFileSize64(folder / "five"), 5u);
    // A missing file and a directory both report 0, so a size of 0 cannot tell an empty file from
    // an absent one.
    EXPECT_EQ(GetFileSize64(folder / "missing"), 0u);
    EXPECT_EQ(GetFileSize64(folder.Path()), 0u);

    const test::ScopedEnv home("HOME", folder.Path().string());
    const test::ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").string());
    // AppData is XDG_CONFIG_HOME itself, Startup is its autostart subfolder, and Profile is HOME.
    EXPECT_EQ(GetSpecialFolderPath(csidl::kAppData), folder / "config");
    EXPECT_EQ(GetSpecialFolderPath(csidl::kStartup), folder / "config" / "autostart");
    EXPECT_EQ(GetSpecialFolderPath(csidl::kProfile), folder.Path());
    EXPECT_EQ(GetSpecialFolderPath(csidl::kDesktop), GetSpecialFolderPath(csidl::kDesktopDirectory));
    EXPECT_EQ(GetSpecialFolderPath(0x0024), "");  // the Windows folder has no counterpart
}

TEST(FontHelpers, SmoothTextByVersionSystemAnswerAndRegistry) {
    struct Case {
        FontSmoothingFacts facts;
        int major;
        bool smooth;
    };
    // Each case gives the facts, the major version and the expected answer. Major 6 gives smooth
    // whatever the facts. Below 6 a system answer with a known type decides. Without a type or
    // without any system answer, the registry values decide.
    const Case cases[] = {
        {{false, 1, "0", 1}, 6, true},  // version 6 and later always
        {{true, 2, std::nullopt, std::nullopt}, 5, true},
        {{true, 1, "2", 2}, 5, false},  // standard smoothing, not ClearType; the system answer wins
        {{false, 2, "2", 2}, 5, false},
        {{true, std::nullopt, std::nullopt, 2}, 5, true},  // type unknown: the registry decides
        {{true, std::nullopt, "2", 1}, 5, false},
        {{std::nullopt, std::nullopt, "2", 2}, 5, true},  // no system answer at all
        {{std::nullopt, std::nullopt, "1", 2}, 5, false},
        {{std::nullopt, std::nullopt, "2", std::nullopt}, 5, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(IsSmoothFontEnabled(cases[i].major, cases[i].facts), cases[i].smooth) << "case " << i;
    }
    // The first name is returned only when both flags hold; either flag false gives the second
    // name.
    EXPECT_EQ(ChooseDefaultFontName(true, true), "微软雅黑");
    EXPECT_EQ(ChooseDefaultFontName(true, false), "宋体");
    EXPECT_EQ(ChooseDefaultFontName(false, true), "宋体");

    test::TempDir folder;
    platform::RegistryStore registry(folder.Path());
    using Root = platform::RegistryStore::Root;
    ASSERT_TRUE(registry.WriteString(Root::CurrentUser, "Control Panel\\Desktop", "FontSmoothing", "2"));
    ASSERT_TRUE(registry.WriteDword(Root::CurrentUser, "Control Panel\\Desktop", "FontSmoothingType", 2));
    // The facts read from this store report smoothing as false. Even so, at major version 5 the
    // two registry values written here make text smooth.
    const auto facts = ReadFontSmoothingFacts(registry);
    EXPECT_FALSE(facts.smoothing);
    EXPECT_TRUE(IsSmoothFontEnabled(5, facts));
}

TEST(TaskbarSensor, BatteryStatusText) {
    struct Case {
        BatteryTexts battery;
        const char* text;
    };
    // A false first flag gives empty text. A status with a non-empty fourth text gives "status:
    // text". An empty fourth text gives the percentage in brackets, so 57 becomes "(57%)". At 100%
    // only the status shows, and an empty status falls back to the third text alone.
    const Case cases[] = {
        {{false, "正在充电", "1小时", "30分钟", 50}, ""},
        {{true, "正在充电", "1小时", "30分钟", 50}, "正在充电: 30分钟"},
        {{true, "正在充电", "1小时", "", 57}, "正在充电 (57%)"},
        {{true, "交流电源", "1小时", "30分钟", 100}, "交流电源"},
        {{true, "", "剩余 2小时10分钟", "", 80}, "剩余 2小时10分钟"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetBatteryStatusText(c.battery), c.text) << c.text;
}

TEST(TaskbarSensor, DefaultChoiceAndItsSetting) {
    struct Case {
        TaskbarSensorFacts facts;
        const char* sensor;
    };
    // A true first flag picks battery capacity. Otherwise the first positive value among the next
    // three picks CPU, graphics or disk temperature in that order, and both 0 and -1 are skipped.
    // Next a positive fifth value picks board or battery by FourthSensor. With None, or a fifth
    // value of 0, the choice falls back to memory usage.
    const Case cases[] = {
        {{true, 50, 60, 40, 30, FourthSensor::Board}, "电池容量"},
        {{false, 50, 60, 40, 30, FourthSensor::Board}, "CPU温度"},
        {{false, 0, 60, 40, 30, FourthSensor::Board}, "显卡温度"},
        {{false, -1, 0, 40, 30, FourthSensor::Board}, "主硬盘温度"},
        {{false, 0, 0, 0, 30, FourthSensor::Board}, "主板温度"},
        {{false, 0, 0, 0, 30, FourthSensor::Battery}, "电池温度"},
        {{false, 0, 0, 0, 0, FourthSensor::Board}, "物理内存使用率"},
        {{false, 0, 0, 0, 30, FourthSensor::None}, "物理内存使用率"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseDefaultTaskbarSensor(c.facts), c.sensor) << c.sensor;

    std::vector<std::string> written;
    int refreshes = 0;
    // The choice is made as in ChooseDefaultTaskbarSensor. It is then written once under
    // General/SensorInTaskbarType, and the refresh callback is called once.
    const auto choice = SelectDefaultTaskbarSensor(
        cases[2].facts,
        [&](std::string_view section, std::string_view key, std::string_view value) {
            written.push_back(std::string(section) + "/" + std::string(key) + "=" + std::string(value));
        },
        [&] { ++refreshes; });
    EXPECT_EQ(choice, "显卡温度");
    EXPECT_EQ(written, (std::vector<std::string>{"General/SensorInTaskbarType=显卡温度"}));
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace tessel
