/*
 * Checks command-line parsing and startup decisions with plain values, touching no process or
 * file. Covered are splash and page detection, the help flag and usage text, and page names mapped
 * to indexes. Also checked are the message for missing companion files, compatibility-mode
 * detection from kernel and reported versions, and the main window caption.
 */
#include <gtest/gtest.h>

#include "app/StartupArguments.h"

namespace tessel {
namespace {

TEST(StartupArguments, SplashIsOnlyTheFirstArgumentAndTheFirstPageArgumentWins) {
    struct Case {
        std::vector<std::string> arguments;
        bool splash;
        const char* page;
    };
    // Splash holds only when exactly "-splash" is the first argument. The page argument is kept
    // verbatim from the first argument that contains the page key, whatever its case and prefix.
    const Case cases[] = {
        {{}, false, ""},
        {{"-splash"}, true, ""},
        {{"/page=p_wdjc", "-splash"}, false, "/page=p_wdjc"},              // "-splash" later has no effect
        {{"-SPLASH"}, false, ""},                                          // compared exactly
        {{"x", "-/Page=P_XNCS", "/page=p_main"}, false, "-/Page=P_XNCS"},  // contains it: the first wins
    };
    for (const auto& c : cases) {
        const auto parsed = ParseStartupArguments(c.arguments);
        EXPECT_EQ(parsed.IsSplash(), c.splash);
        EXPECT_EQ(parsed.pageArgument, c.page);
    }
}

TEST(StartupArguments, HelpIsAskedForAnywhereAndNamesEveryOption) {
    // "-h" and "--help" count in any position, while "-help" does not.
    EXPECT_TRUE(ParseStartupArguments({"--help"}).help);
    EXPECT_TRUE(ParseStartupArguments({"-splash", "-h"}).help);
    EXPECT_FALSE(ParseStartupArguments({"--report", "-help"}).help);
    const std::string usage = StartupUsage();
    for (const char* option : {"-splash", "/page=", "--report", "--drivers", "--help", "p_main", "p_qdgl"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(StartupArguments, PageNamesMapToTheirIndexes) {
    struct Case {
        const char* argument;
        std::optional<int> index;
    };
    // Both the key and the page name are matched regardless of case. Names map to indexes 0 to 6
    // in this order.
    const Case cases[] = {
        {"/page=p_main", 0},
        {"/PAGE=P_WDJC", 1},
        {"/page=p_xncs", 2},
        {"/page=p_jnjw", 3},
        {"/page=p_yjyh", 4},
        {"/page=p_gjgj", 5},
        {"/page=p_qdgl", 6},
        {"/page=p_nope", std::nullopt},
        {"--page=p_qdgl", std::nullopt},  // the whole text must be the page name
    };
    for (const auto& c : cases) {
        const auto page = PageFromArgument(c.argument);
        EXPECT_EQ(page ? std::optional<int>(static_cast<int>(*page)) : std::nullopt, c.index) << c.argument;
    }
}

TEST(StartupArguments, MissingCompanionFilesAreReportedInOrder) {
    // The argument lists the files present. Without the 64-bit driver, both driver names are
    // reported together. Without the library, its own message is given. With all three present
    // there is no message.
    EXPECT_EQ(MissingCompanionMessage({"Kestrix.sys", "Orvexverify.dll"}),
              "Tessel运行所需的Kestrix.sys、Kestrix_x64.sys文件不存在，请重新下载安装。");
    EXPECT_EQ(MissingCompanionMessage({"Kestrix.sys", "Kestrix_x64.sys"}),
              "Tessel运行所需的Orvexverify.dll文件不存在，请重新下载安装。");
    EXPECT_EQ(MissingCompanionMessage({"Kestrix_x64.sys", "Kestrix.sys", "Orvexverify.dll"}), std::nullopt);
}

TEST(StartupArguments, CompatibilityModeComparesKernelAndReportedVersions) {
    struct Case {
        const char* kernel;
        int major;
        int minor;
        bool compatibility;
    };
    // 6.1 reported as 5.1 counts as compatibility mode, but 6.3 reported as 6.2 and equal versions
    // do not. Kernel texts without two numeric parts give false.
    const Case cases[] = {
        {"6.3.9600.16384", 6, 2, false},  // 6.3 reporting 6.2 without a manifest
        {"6.1.7601.17514", 5, 1, true},
        {"6.1.7601.17514", 6, 1, false},
        {"", 6, 1, false},    // no kernel file (Linux): not compatibility mode
        {"10", 6, 1, false},  // fewer than two parts
        {"x.y", 6, 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCompatibilityMode(c.kernel, c.major, c.minor), c.compatibility) << c.kernel;
    EXPECT_EQ(MainWindowCaption(), "Tessel tessel.example");
}

}  // namespace
}  // namespace tessel
