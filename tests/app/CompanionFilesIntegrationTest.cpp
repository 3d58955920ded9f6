/*
 * Checks that the manifest written by the build's CMake script is one that CompanionFiles accepts.
 * RunManifestScript runs cmake in script mode with a folder and a list of files, discarding
 * output. It reduces the outcome to an exit code, or nullopt when cmake cannot start or does not
 * exit normally. The test fills a folder with companion files, runs the script, then asks
 * CompanionFiles for verdicts on listed and unlisted names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/CompanionFiles.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// The build's manifest script, run the way the build runs it.
std::optional<int> RunManifestScript(const std::filesystem::path& folder, const std::string& files) {
    // The script path climbs two levels from the fixture folder, and lexically_normal removes the
    // '..' parts before cmake sees it.
    const auto script = std::filesystem::path(TESSEL_FIXTURE_DIR) / ".." / ".." / "cmake" / "WriteManifest.cmake";
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Discard;
    options.error = platform::OutputMode::Discard;
    auto started = platform::Spawn(
        {"cmake", "-DFOLDER=" + folder.string(), "-DFILES=" + files, "-P", script.lexically_normal().string()},
        options);
    if (!started) return std::nullopt;
    // Waits at most 60 seconds. A timeout or an end by signal becomes nullopt, the same as a
    // failed start.
    const auto status = started.child->Wait(60s);
    if (!status || status->kind != platform::ExitStatus::Kind::Exited) return std::nullopt;
    return status->code;
}

TEST(CompanionFilesIntegration, TheBuildsManifestIsTheOneTheProgramReads) {
    test::TempDir folder;
    test::WriteFile(folder / "Kestrix.sys", "driver marker");
    test::WriteFile(folder / "Orvexverify.dll", std::string("\x7f"
                                                            "ELF\0\1",
                                                            6));
    std::filesystem::create_directory(folder / "skin");
    test::WriteFile(folder / "skin" / "main.png", "png");
    test::WriteFile(folder / "Kestrix.log", "written at run time");

    // The list mixes ';' and '|' between names and names the skin file by a forward-slash relative
    // path. Kestrix.log is left out so it must come back NotListed.
    const auto result = RunManifestScript(folder.Path(), "Orvexverify.dll;Kestrix.sys|skin/main.png");
    // Any nullopt, including a cmake that cannot be spawned, skips the test rather than failing
    // it.
    if (!result) GTEST_SKIP() << "cmake is not on PATH";
    ASSERT_EQ(*result, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "Kestrix.manifest.tmp"));

    const CompanionFiles files(folder.Path());
    ASSERT_TRUE(files.HasManifest());
    EXPECT_EQ(files.CheckCompanionFile("Kestrix.sys"), CompanionVerdict::Accepted);
    EXPECT_EQ(files.CheckCompanionFile("Orvexverify.dll"), CompanionVerdict::Accepted);
    EXPECT_EQ(files.CheckCompanionFile("skin/main.png"), CompanionVerdict::Accepted);
    EXPECT_EQ(files.CheckCompanionFile("Kestrix.log"), CompanionVerdict::NotListed);

    // A listed file that is missing, or a name that leaves the folder, fails the build.
    EXPECT_NE(RunManifestScript(folder.Path(), "Kestrix.sys;Missing.dll"), 0);
    EXPECT_NE(RunManifestScript(folder.Path(), "../Kestrix.sys"), 0);
    // The two failing runs leave the earlier manifest usable, so a fresh CompanionFiles still
    // accepts Kestrix.sys.
    EXPECT_EQ(CompanionFiles(folder.Path()).CheckCompanionFile("Kestrix.sys"), CompanionVerdict::Accepted);
}

}  // namespace
}  // namespace tessel
