/*
 * Checks where PrepareProgramFileFolders puts settings, log and data. When the program folder
 * cannot be written, they go under HOME in the .config, .local/state and .local/share trees, and
 * each is created as a directory. When the folder can be written, all three are the folder itself
 * and nothing is made under HOME. HomeAt supplies an environment lookup that answers only HOME.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ProgramStartup.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// The lambda holds its own copy of home, so the lookup stays valid after the caller's path is
// gone; every other variable reads as unset.
platform::EnvironmentLookup HomeAt(const std::filesystem::path& home) {
    return [home](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return home.string();
        return std::nullopt;
    };
}

TEST(ProgramFileFolders, AnInstalledProgramKeepsItsSettingsAndLogInTheUsersFolders) {
    test::TempDir home;
    // A program folder this process cannot write (missing stands in for read-only: root may write anywhere).
    const auto folders = PrepareProgramFileFolders(home / "usr-lib-tessel", HomeAt(home.Path()));
    EXPECT_EQ(folders.settings, home / ".config/tessel");
    EXPECT_EQ(folders.log, home / ".local/state/tessel");
    EXPECT_EQ(folders.data, home / ".local/share/tessel");
    for (const auto& folder : {folders.settings, folders.log, folders.data})
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;

    // The settings are written there, under their usual name, and the drivers default there.
    SettingsContext context = ProgramSettingsContext(folders, 6, HomeAt(home.Path()));
    SettingsStore store(context);
    ASSERT_TRUE(store.WriteBool(SettingId::CloseToTask, false));
    EXPECT_TRUE(std::filesystem::exists(home / ".config/tessel/Kestrix.set"));
    // SavePath was never written, yet it reads as folders.data plus DriverUpdate, so its default
    // follows the prepared data folder.
    EXPECT_EQ(store.ReadString(SettingId::SavePath), (folders.data / "DriverUpdate").string());
}

TEST(ProgramFileFolders, APortableFolderKeepsEverything) {
    test::TempDir program;
    const auto folders = PrepareProgramFileFolders(program.Path(), HomeAt(program / "home"));
    EXPECT_EQ(folders.settings, program.Path());
    EXPECT_EQ(folders.log, program.Path());
    EXPECT_EQ(folders.data, program.Path());
    // In the portable case nothing is created under the HOME that the lookup reports.
    EXPECT_FALSE(std::filesystem::exists(program / "home"));
}

}  // namespace
}  // namespace tessel
