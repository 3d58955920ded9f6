#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

namespace fs = std::filesystem;

// A /proc look-alike: one folder per pid with an exe link (dangling is fine, only the link text is
// read), a stat line and a status file.
class FakeProc {
public:
    void Add(int pid, const std::string& executable, char state = 'S',
             const std::string& uidLine = "Uid:\t1000\t1000\t1000\t1000") {
        const auto folder = m_dir.Path() / std::to_string(pid);
        fs::create_directories(folder);
        fs::create_symlink(executable, folder / "exe");
        test::WriteFile(folder / "stat", std::to_string(pid) + " (odd) name) " + state + " 1 1 1 0 -1\n");
        test::WriteFile(folder / "status",
                        "Name:\todd\nState:\t" + std::string(1, state) + "\n" + uidLine + "\nGid:\t0\t0\t0\t0\n");
    }
    const fs::path& Root() const { return m_dir.Path(); }

private:
    test::TempDir m_dir;
};

TEST(Process, FindsProcessesByTheWholeExecutableName) {
    FakeProc proc;
    proc.Add(4321, "/opt/tessel/KestrixService.exe");
    proc.Add(77, "/home/user/other copy/KestrixService.exe");
    proc.Add(500, "/opt/tessel/KestrixService.exe (deleted)");  // replaced by an update while running
    proc.Add(12, "/opt/tessel/kestrixservice.exe");             // the name is compared exactly
    proc.Add(13, "/opt/tessel/KestrixService.exe.old");
    proc.Add(14, "/opt/KestrixService.exe/Tessel");
    fs::create_directories(proc.Root() / "self");  // not a pid
    fs::create_symlink("/opt/tessel/KestrixService.exe", proc.Root() / "self" / "exe");
    fs::create_directories(proc.Root() / "15");  // a process whose exe cannot be read

    EXPECT_EQ(FindProcessesByExecutableName("KestrixService.exe", proc.Root()), (std::vector<int>{77, 500, 4321}));
    // The 15-character comm would be "KestrixService."; it never matches.
    EXPECT_TRUE(FindProcessesByExecutableName("KestrixService.", proc.Root()).empty());
    EXPECT_TRUE(FindProcessesByExecutableName("", proc.Root()).empty());
    EXPECT_TRUE(FindProcessesByExecutableName("Tessel", proc.Root() / "missing").empty());

    EXPECT_EQ(ProcessExecutablePath(500, proc.Root()), fs::path("/opt/tessel/KestrixService.exe"));
    EXPECT_EQ(ProcessExecutablePath(77, proc.Root()), fs::path("/home/user/other copy/KestrixService.exe"));
    EXPECT_FALSE(ProcessExecutablePath(15, proc.Root()));
    EXPECT_FALSE(ProcessExecutablePath(0, proc.Root()));
}

TEST(Process, RunningStateAndOwnerComeFromProc) {
    FakeProc proc;
    proc.Add(10, "/bin/a", 'S', "Uid:\t1000\t0\t0\t0");  // the real uid is the first field
    proc.Add(11, "/bin/b", 'R');
    proc.Add(12, "/bin/c", 'Z');
    proc.Add(13, "/bin/d", 'X');
    proc.Add(14, "/bin/e", 'D', "Uid:\tnone");

    EXPECT_TRUE(IsProcessRunning(10, proc.Root()));
    EXPECT_TRUE(IsProcessRunning(11, proc.Root()));
    EXPECT_FALSE(IsProcessRunning(12, proc.Root()));  // a zombie has ended
    EXPECT_FALSE(IsProcessRunning(13, proc.Root()));
    EXPECT_FALSE(IsProcessRunning(99, proc.Root()));
    EXPECT_FALSE(IsProcessRunning(-1, proc.Root()));

    EXPECT_EQ(ProcessUserId(10, proc.Root()), 1000u);
    EXPECT_EQ(ProcessUserId(11, proc.Root()), 1000u);
    EXPECT_FALSE(ProcessUserId(14, proc.Root()));
    EXPECT_FALSE(ProcessUserId(99, proc.Root()));
}

TEST(Process, ThisProcessIsFoundInTheRealProc) {
    const int self = CurrentProcessId();
    EXPECT_TRUE(IsProcessRunning(self));
    const auto executable = ProcessExecutablePath(self);
    ASSERT_TRUE(executable);
    EXPECT_EQ(*executable, fs::canonical("/proc/self/exe"));
    const auto found = FindProcessesByExecutableName(executable->filename().string());
    EXPECT_NE(std::find(found.begin(), found.end(), self), found.end());
}

TEST(Process, TerminateRefusesPidsThatNameGroups) {
    // kill(0) and kill(-1) would reach whole groups or every process of the user.
    for (int pid : {0, -1, -2}) EXPECT_EQ(TerminateProcess(pid), TerminateResult::NoSuchProcess) << pid;
}

}  // namespace
}  // namespace tessel::platform
