/*
 * Tests process helpers against real child processes. It checks finding and killing processes by
 * executable name, compared without regard to case, and starting programs from argument arrays
 * without a shell, either waiting or not. The named processes are copies of the system sleep
 * binary under chosen names, found through PATH.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/SystemHelpers.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// The upper bound for every wait on a child process in these tests.
constexpr auto kPatience = 20s;

// PATH is split on ':' and the first folder holding `name` wins, or an empty path if none does. An
// unset PATH falls back to "/usr/bin:/bin".
std::filesystem::path FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With `<=`, the last segment is still examined after find returns npos, which is clamped to
    // the size. start then passes the size and the loop ends.
    while (start <= folders.size()) {
        const auto end = std::min(folders.find(':', start), folders.size());
        auto candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (std::filesystem::exists(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// A copy of `sleep` under another executable name, so processes can be found by that name.
std::unique_ptr<platform::ChildProcess> StartNamedSleeper(const test::TempDir& folder, const std::string& name) {
    const auto sleep = FindProgram("sleep");
    // A null result when sleep is not found makes the test's assertion fail with its message.
    if (sleep.empty()) return nullptr;
    std::filesystem::copy_file(sleep, folder / name);
    // A 120s sleep outlives the test unless it is killed.
    auto started = platform::Spawn({(folder / name).string(), "120"});
    return std::move(started.child);
}

TEST(SystemHelpersIntegration, KillProcessesByNameEndsOnlyThatExecutable) {
    test::TempDir folder;
    auto victim = StartNamedSleeper(folder, "KxVictim.exe");
    // The bystander's name begins with the victim's name, so a match on a prefix would also end
    // it.
    auto bystander = StartNamedSleeper(folder, "KxVictim.exe.keep");
    ASSERT_TRUE(victim && bystander) << "sleep is not installed";

    // The executable is known once exec has happened; give the children a moment to get there.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The loop waits for the bystander because it started last. Mixed-case names show that the
    // lookup ignores case.
    while (!IsProcessRunning("kxvictim.exe.KEEP") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(IsProcessRunning("KXVICTIM.EXE"));

    EXPECT_TRUE(KillProcessesByName("kxvictim.EXE"));
    const auto ended = victim->Wait(kPatience);
    ASSERT_TRUE(ended);
    // A Signaled exit shows the victim was killed rather than ending its sleep.
    EXPECT_EQ(ended->kind, platform::ExitStatus::Kind::Signaled);
    // No status after 100ms means the bystander is still running.
    EXPECT_FALSE(bystander->Wait(100ms)) << "a process of another name was ended";
    EXPECT_TRUE(KillProcessesByName("KxVictim.exe.keep"));
    EXPECT_TRUE(bystander->Wait(kPatience));
    // A partial name matches neither process.
    EXPECT_FALSE(IsProcessRunning("KxVictim"));
}

TEST(SystemHelpersIntegration, StartsProgramsFromArgumentArrays) {
    test::TempDir folder;
    // Each argument arrives whole, blanks and quotes included: nothing passes through a shell.
    const auto script = folder / "record.sh";
    // The script writes each argument followed by '|' to its own path with ".out" added.
    test::WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    // With the last argument true, the call waits for the script to exit. If a shell ran, "$(touch
    // x)" would create x.
    EXPECT_TRUE(CreateProcessAndWait({script.string(), "a b", "\"c\"", "$(touch x)"}, true));
    EXPECT_EQ(test::ReadFile(folder / "record.sh.out"), "a b|\"c\"|$(touch x)|");
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));

    // A missing executable and an empty argument array both give false.
    EXPECT_FALSE(CreateProcessAndWait({(folder / "missing").string()}, true));
    EXPECT_FALSE(CreateProcessAndWait({}, false));

    // RunProgram runs an executable with its arguments and leaves it running on its own.
    std::filesystem::remove(folder / "record.sh.out");
    // RunProgram does not wait, so the test polls until the output file has content.
    EXPECT_TRUE(RunProgram(script, {"one", "two words"}));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (test::ReadFile(folder / "record.sh.out").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(test::ReadFile(folder / "record.sh.out"), "one|two words|");
}

}  // namespace
}  // namespace tessel
