/*
 * Checks the process, power, volume, registry-flag, image-path, URL and document helpers without
 * touching real processes or browsers. Most process cases share the fixed table kProcesses, where
 * each entry differs from a matching one in a single property, so each assertion isolates one
 * rule. The opener tests inject a recording launcher: nothing starts, and its return value decides
 * whether the fallback browser is tried.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SystemHelpers.h"
#include "app/UrlOpener.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using platform::ProcessEntry;

// Each entry is a pid, an executable path and an owner uid, where std::nullopt is an unknown
// owner. Entries 10 and 20 differ only in pid, so the self-pid argument alone keeps 20 out.
const std::vector<ProcessEntry> kProcesses = {
    {10, "/opt/tessel/KestrixMon.exe", 1000},
    {11, "/home/u/.local/bin/kestrixmon.exe", 1000},   // the same name in another case
    {12, "/opt/tessel/KestrixMon.exe", 0},             // another user's
    {13, "/opt/tessel/KestrixMon.exe", std::nullopt},  // owner unknown
    {14, "/opt/tessel/KestrixMon.exe.bak", 1000},      // only begins with the name
    {15, "/opt/KestrixMon.exe/Tessel", 1000},          // the name is a folder, not the file
    {20, "/opt/tessel/KestrixMon.exe", 1000},          // this process itself
};

TEST(SystemHelpers, KillSelectsOnlyThisUsersProcessesOfThatExecutable) {
    // The name is matched against the whole file name, ignoring case. With uid 1000 and self pid
    // 20, only 10 and 11 match: 12 is uid 0, 13 has no owner, 14 has a longer name, 15's name is a
    // folder and 20 is self.
    EXPECT_EQ(SelectProcessesToEnd(kProcesses, "kestrixmon.EXE", 1000, 20), (std::vector<int>{10, 11}));
    // Under uid 0 only entry 12 qualifies; self pid 1 is not in the table, so it excludes nothing.
    EXPECT_EQ(SelectProcessesToEnd(kProcesses, "KestrixMon.exe", 0, 1), (std::vector<int>{12}));
    // A prefix of the file name selects nothing, and neither does an empty name.
    EXPECT_TRUE(SelectProcessesToEnd(kProcesses, "KestrixMon", 1000, 20).empty());
    EXPECT_TRUE(SelectProcessesToEnd(kProcesses, "", 1000, 20).empty());
}

// Unlike selection, this is a case-insensitive substring test on the file name only. For example,
// "mon.exe.b" matches entry 14.
TEST(SystemHelpers, RunningMeansTheExecutableNameContainsTheText) {
    EXPECT_TRUE(IsProcessRunning("KESTRIXMON", kProcesses));
    EXPECT_TRUE(IsProcessRunning("mon.exe.b", kProcesses));
    EXPECT_FALSE(IsProcessRunning("opt", kProcesses));  // folders do not count
    EXPECT_FALSE(IsProcessRunning("Display3D.exe", kProcesses));
    // An empty process list always gives false.
    EXPECT_FALSE(IsProcessRunning("x", {}));
}

TEST(SystemHelpers, OnBatteryOnlyWhenTheAcLineIsOffline) {
    struct Case {
        const char* machine;
        bool onBattery;
    };
    // Each name is a folder of sysfs fixtures read through ReadPowerStatus. The streamed machine
    // name labels any failing case.
    const Case cases[] = {
        {"laptop-on-battery", true},
        {"laptop-charging", false},
        {"desktop-wireless-keyboard", false},  // no supply of the machine's own: mains
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsOnBattery(platform::ReadPowerStatus(test::Fixture(std::string("sysfs/") + c.machine))), c.onBattery)
            << c.machine;
    }
    // An AC line in the Unknown state counts as not on battery.
    platform::PowerStatus unknown;
    unknown.acLine = platform::AcLineStatus::Unknown;
    EXPECT_FALSE(IsOnBattery(unknown));
}

TEST(SystemHelpers, LargestFreeSpaceAddsIntoTheTotals) {
    // Volume 0's freeBytes (45) exceeds its availableBytes (40), yet the totals add 40, so
    // availableBytes is what counts. The largest is volume 1's 70.
    std::vector<platform::Volume> volumes(3);
    volumes[0].totalBytes = 100;
    volumes[0].availableBytes = 40;
    volumes[0].freeBytes = 45;
    volumes[1].totalBytes = 500;
    volumes[1].availableBytes = 70;
    volumes[2].totalBytes = 10;
    volumes[2].availableBytes = 10;
    std::uint64_t totalFree = 1;  // added to, not replaced
    std::uint64_t totalSize = 2;
    EXPECT_EQ(GetLargestFreeSpace(volumes, totalFree, totalSize), 70u);
    EXPECT_EQ(totalFree, 1u + 40 + 70 + 10);
    EXPECT_EQ(totalSize, 2u + 100 + 500 + 10);
    // An empty list gives 0.
    EXPECT_EQ(GetLargestFreeSpace({}, totalFree, totalSize), 0u);
}

TEST(SystemHelpers, Wow64AccessAddsTheViewOnlyWhenBothAskAndExist) {
    // The flag 0x100 is added only when both booleans are true: 0x20019 becomes 0x20119. If either
    // is false, the mask is unchanged.
    EXPECT_EQ(Wow64Access(0x20019, true, true), 0x20119u);
    EXPECT_EQ(Wow64Access(0x20019, true, false), 0x20019u);
    EXPECT_EQ(Wow64Access(0x20019, false, true), 0x20019u);
}

TEST(SystemHelpers, ProcessImagePathSkipsTheSystemsOwnPids) {
    // Each of these pids yields an empty string.
    for (int pid : {-1, 0, 1, 4}) EXPECT_EQ(GetProcessImagePath(pid), "") << pid;
    // The running test binary's own pid resolves to its executable path.
    const auto self = GetProcessImagePath(platform::CurrentProcessId());
    EXPECT_EQ(std::filesystem::path(self).filename(), "tessel_app_unit_tests");
}

TEST(UrlOpener, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool web;
    };
    // The accepted cases have an http or https scheme in any case, a host, and no space or line
    // break. A host and path outside ASCII are accepted.
    const Case cases[] = {
        {"http://tessel.example/", true},
        {"HTTPS://tessel.example/a?b=\"c\"", true},  // quotes stay inside the one argument
        {"https://例子.测试/路径", true},
        {"http://", false},
        {"https://x y", false},
        {"https://x\n--new-window", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-h", false},
        {"httpx://tessel.example", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.web) << c.url;
}

TEST(UrlOpener, PassesTheAddressAsOneArgumentAndFallsBackToTheBrowser) {
    std::vector<std::vector<std::string>> started;
    bool openerWorks = true;
    // Records every launch and fails only xdg-open, and only while openerWorks is false, as if the
    // opener were missing.
    const ProgramLauncher launcher = [&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return arguments.front() != "xdg-open" || openerWorks;
    };
    const std::string url = "https://tessel.example/forum?q=a b&c=\"d\"";

    // The unencoded space rejects the URL before any launch.
    EXPECT_FALSE(OpenUrl(url, "/usr/bin/firefox", launcher));  // a blank: not an address
    EXPECT_TRUE(started.empty());

    const std::string good = "https://tessel.example/forum?q=a+b&c=%22d%22;x";
    EXPECT_TRUE(OpenUrl(good, "/usr/bin/firefox", launcher));
    ASSERT_EQ(started.size(), 1u);
    // xdg-open is tried first, with the URL as its own argument.
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", good}));

    openerWorks = false;
    // Now xdg-open fails (launch index 1) and the browser runs at index 2, so the call still
    // succeeds.
    EXPECT_TRUE(OpenUrl(good, "/usr/bin/firefox", launcher));
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[2], (std::vector<std::string>{"/usr/bin/firefox", good}));
    // With no browser, xdg-open is still tried (fourth launch) and false is returned.
    EXPECT_FALSE(OpenUrl(good, {}, launcher));  // no browser known
    EXPECT_EQ(started.size(), 4u);
}

TEST(UrlOpener, DocumentsAreOpenedByTheirAbsolutePathWhenTheyExist) {
    std::vector<std::vector<std::string>> started;
    const ProgramLauncher launcher = [&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    };
    test::TempDir dir;
    const auto report = dir / "-详细报表.txt";  // a name that reads like an option
    test::WriteFile(report, "Tessel\n");
    EXPECT_TRUE(OpenDocument(report, launcher));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", report.string()}));
    EXPECT_TRUE(started[0][1].starts_with('/'));
    EXPECT_FALSE(OpenDocument(dir / "missing.txt", launcher));
    EXPECT_FALSE(OpenDocument(dir.Path(), launcher)) << "a folder is not a document";
    EXPECT_EQ(started.size(), 1u);
}

}  // namespace
}  // namespace tessel
