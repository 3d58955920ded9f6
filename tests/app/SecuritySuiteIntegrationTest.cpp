// The security suite through the real OrvexSafeProxy.dll of the build, which reports that the
// suite is not installed, and through a folder without the bridge.
#include <gtest/gtest.h>

#include "app/SecuritySuite.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

TEST(SecuritySuite, NotInstalledAsksToInstallOrWaitsForTheInstaller) {
    test::TempDir dir;
    platform::RegistryStore registry(dir.Path());
    // Even with a tool in place, nothing of the suite runs while it is not installed.
    ASSERT_TRUE(registry.WriteString(platform::RegistryStore::Root::LocalMachine,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Orvexsafe.exe", "Path",
                                     dir.Path().string()));
    std::vector<std::vector<std::string>> runs;
    bool installerWindow = false;
    for (const std::filesystem::path& folder : {std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR), dir.Path()}) {
        SecuritySuite::Context context;
        context.programFolder = folder;
        context.registry = &registry;
        context.windowExists = [&installerWindow](const std::string& className) {
            return installerWindow && className == kSuiteInstallerClass;
        };
        context.run = [&runs](const std::vector<std::string>& arguments) {
            runs.push_back(arguments);
            return true;
        };
        const SecuritySuite suite(std::move(context));
        EXPECT_FALSE(suite.IsInstalled()) << folder;
        installerWindow = false;
        EXPECT_EQ(suite.LaunchFunction(kSuiteCleanJunk), SuiteOutcome::OfferInstall) << folder;
        EXPECT_EQ(suite.RunTool(kSuiteSoftwareManager), SuiteOutcome::OfferInstall) << folder;
        installerWindow = true;
        EXPECT_EQ(suite.LaunchFunction(kSuiteGameBooster), SuiteOutcome::InstallRunning) << folder;
        EXPECT_EQ(suite.RunTool(kSuiteSoftwareManager), SuiteOutcome::InstallRunning) << folder;
    }
    EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace tessel
