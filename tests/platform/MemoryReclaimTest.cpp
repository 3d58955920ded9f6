/*
 * Tests ReclaimUserMemory against a fake root directory holding proc/self/cgroup,
 * proc/self/mountinfo and cgroup files. Given a cgroup2 mount and a user slice, it writes a
 * quarter of the slice's memory.current into memory.reclaim. It reports Unsupported when only
 * cgroup v1 is mounted or when memory.reclaim is absent.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/MemoryReclaim.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

class MemoryReclaimTest : public ::testing::Test {
protected:
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((m_temp.Path() / relative).parent_path());
        test::WriteFile(m_temp.Path() / relative, text);
    }
    // The slice name of the user running the test, built from the real uid.
    std::string Slice() const { return "user-" + std::to_string(::getuid()) + ".slice"; }

    test::TempDir m_temp;
};

TEST_F(MemoryReclaimTest, AsksTheUsersSliceForAQuarterOfWhatItUses) {
    const std::string own = "/user.slice/" + Slice() + "/session-2.scope";
    // The process sits in a session scope, but the expected target is the enclosing user slice.
    Write("proc/self/cgroup", "0::" + own + "\n");
    Write("proc/self/mountinfo",
          "24 1 0:22 / /proc rw - proc proc rw\n"
          "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n");
    const std::string slice = "sys/fs/cgroup/user.slice/" + Slice();
    Write(slice + "/memory.current", "4000000\n");
    Write(slice + "/memory.reclaim", "");
    const auto result = ReclaimUserMemory(m_temp.Path());
    EXPECT_EQ(result.status, ReclaimStatus::Reclaimed) << result.detail;
    EXPECT_EQ(result.cgroup, m_temp.Path() / slice);
    // 4000000 divided by 4 gives 1000000, written without a trailing newline.
    EXPECT_EQ(result.requestedBytes, 1000000u);
    EXPECT_EQ(test::ReadFile(m_temp.Path() / slice / "memory.reclaim"), "1000000");
}

TEST_F(MemoryReclaimTest, SaysSoWhereThereIsNothingToAsk) {
    // cgroup v1 only (this machine's layout): no unified hierarchy, no reclaim file.
    Write("proc/self/cgroup", "4:memory:/process_api/x\n0::/\n");
    // The only mount is a v1 memory controller, so no unified hierarchy exists.
    Write("proc/self/mountinfo", "30 25 0:26 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n");
    EXPECT_EQ(ReclaimUserMemory(m_temp.Path()).status, ReclaimStatus::Unsupported);

    // A unified hierarchy whose kernel has no memory.reclaim yet.
    Write("proc/self/mountinfo", "30 25 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
    Write("proc/self/cgroup", "0::/app.slice/x.service\n");
    // memory.current exists but memory.reclaim does not, so the result is Unsupported.
    Write("sys/fs/cgroup/app.slice/x.service/memory.current", "100\n");
    const auto result = ReclaimUserMemory(m_temp.Path());
    EXPECT_EQ(result.status, ReclaimStatus::Unsupported);
    EXPECT_EQ(result.cgroup, m_temp.Path() / "sys/fs/cgroup/app.slice/x.service");  // no user slice: its own
}

}  // namespace
}  // namespace tessel::platform
