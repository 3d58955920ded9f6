#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

// A /proc laid out by hand: processes with and without a readable executable and owner.
TEST(ProcessList, ListsProcessesWithTheirExecutableAndOwner) {
    test::TempDir proc;
    const auto process = [&](const std::string& pid, const char* executable, const char* status) {
        std::filesystem::create_directory(proc / pid);
        if (executable) std::filesystem::create_symlink(executable, proc / pid / "exe");
        if (status) test::WriteFile(proc / pid / "status", status);
    };
    process("2000", "/opt/tessel/KestrixService.exe", "Name:\tKestrixService.\nUid:\t1000\t1000\t1000\t1000\n");
    process("31", "/usr/bin/Xvfb", "Name:\tXvfb\nUid:\t0\t0\t0\t0\n");
    process("77", "/usr/lib/gone (deleted)", nullptr);             // no status: owner unknown
    process("2", nullptr, "Name:\tkthreadd\nUid:\t0\t0\t0\t0\n");  // a kernel thread has no executable
    process("self", "/usr/bin/self", nullptr);                     // not a pid
    process("0123", "/usr/bin/zero", nullptr);                     // not how the kernel writes a pid

    const auto processes = ListProcesses(proc.Path());
    ASSERT_TRUE(processes);
    ASSERT_EQ(processes->size(), 3u);
    EXPECT_EQ((*processes)[0].pid, 31);
    EXPECT_EQ((*processes)[0].executable, "/usr/bin/Xvfb");
    EXPECT_EQ((*processes)[0].userId, 0u);
    EXPECT_EQ((*processes)[1].pid, 77);
    EXPECT_EQ((*processes)[1].executable, "/usr/lib/gone");  // the deletion mark is removed
    EXPECT_FALSE((*processes)[1].userId);
    EXPECT_EQ((*processes)[2].pid, 2000);
    EXPECT_EQ((*processes)[2].userId, 1000u);

    EXPECT_FALSE(ListProcesses(proc / "missing"));
}

TEST(ProcessList, FindsThisProcessInTheRealProc) {
    const auto processes = ListProcesses();
    ASSERT_TRUE(processes);
    const int self = CurrentProcessId();
    bool found = false;
    for (const auto& process : *processes) {
        if (process.pid != self) continue;
        found = true;
        EXPECT_EQ(process.executable, ProcessExecutablePath(self));
        EXPECT_EQ(process.userId, CurrentUserId());
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tessel::platform
