/*
 * Integration tests for a named mutex that is held by creating it. Create returns a holder only
 * when the name was free, Exists probes the name, and Acquire waits for it. The mutex_holder
 * helper tries or holds the name from another process. The tests check that prefixes name the same
 * mutex, that dropping the holder or killing its process frees the name, and that a child of the
 * holder never holds it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>

#include "platform/IpcPeerProcess.h"
#include "platform/NamedMutex.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using test::IpcPeerProcess;
using test::kPeerWait;
using namespace std::chrono_literals;
using Result = NamedMutex::Result;

// Exit code of `mutex_holder try NAME`: 0 when it could create the mutex, 1 when it was held.
int TryFromAnotherProcess(const std::string& name) {
    // Yields -1 when the helper cannot start or gives no exit code, which matches neither expected
    // result.
    auto peer = IpcPeerProcess::Start("mutex_holder", {"try", name});
    if (!peer) return -1;
    return peer->WaitExit().value_or(-1);
}

class NamedMutexTest : public ::testing::Test {
protected:
    tessel::test::ScopedRuntimeRoot m_root;
};

TEST_F(NamedMutexTest, HeldMutexIsSeenFromThisProcessAndAnother) {
    EXPECT_FALSE(NamedMutex::Exists("KestrixReady"));
    auto [mutex, result] = NamedMutex::Create("Global\\KestrixReady");
    ASSERT_EQ(result, Result::Created);
    ASSERT_TRUE(mutex);
    // The prefix is dropped and the mutex lives under the root's "mutex" folder.
    EXPECT_EQ(mutex->Path(), m_root.Path() / "mutex" / "KestrixReady");

    // The same name with or without a prefix, in this process (a new descriptor) or another.
    for (const char* name : {"KestrixReady", "Local\\KestrixReady", "Global\\KestrixReady"}) {
        EXPECT_TRUE(NamedMutex::Exists(name)) << name;
        const auto [second, secondResult] = NamedMutex::Create(name);
        EXPECT_EQ(secondResult, Result::AlreadyExists) << name;
        // AlreadyExists comes with no object, so the check never takes the mutex over.
        EXPECT_FALSE(second) << name;
    }
    EXPECT_EQ(TryFromAnotherProcess("KestrixReady"), 1);
    EXPECT_FALSE(NamedMutex::Acquire("KestrixReady", 20ms));
    // None of the checks took the mutex away from its holder.
    EXPECT_EQ(TryFromAnotherProcess("KestrixReady"), 1);

    // Dropping the only holder frees the name at once, both for this process and for others.
    mutex.reset();
    EXPECT_FALSE(NamedMutex::Exists("KestrixReady"));
    EXPECT_EQ(TryFromAnotherProcess("KestrixReady"), 0);
    EXPECT_EQ(NamedMutex::Create("KestrixReady").second, Result::Created);
}

TEST_F(NamedMutexTest, UnusableNamesFail) {
    // An empty name, a bare prefix and ".." all fail and leave no mutex behind.
    for (const char* name : {"", "Global\\", ".."}) {
        EXPECT_EQ(NamedMutex::Create(name).second, Result::Failed) << name;
        EXPECT_FALSE(NamedMutex::Exists(name)) << name;
    }
}

TEST_F(NamedMutexTest, KilledHolderReleasesItAndItsChildNeverHeldIt) {
    // The holder's child outlives it; as subreaper this test can reap that child at the end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    pid_t child = 0;
    // The destructor runs on every exit, including failed ASSERTs. It kills and reaps the child
    // once its pid is known, and it ends subreaping.
    struct ReapChild {
        pid_t& pid;
        ~ReapChild() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
    } reap{child};

    auto holder = IpcPeerProcess::Start("mutex_holder", {"hold", "Service", "spawn-child"});
    ASSERT_TRUE(holder);
    const auto line = holder->ReadLine();
    // The holder prints "held " followed by its child's pid; substr(5) skips that prefix.
    ASSERT_TRUE(line && line->rfind("held ", 0) == 0) << line.value_or("(nothing)");
    child = std::stoi(line->substr(5));
    ASSERT_GT(child, 0);

    EXPECT_TRUE(NamedMutex::Exists("Service"));
    EXPECT_EQ(NamedMutex::Create("Service").second, Result::AlreadyExists);

    holder->Kill();
    // Signal 0 only checks that the child still exists. With the child alive and the name free,
    // the child never held it.
    ASSERT_EQ(::kill(child, 0), 0) << "the holder's child should still run";
    EXPECT_FALSE(NamedMutex::Exists("Service"));
    const auto [mutex, result] = NamedMutex::Create("Service");
    EXPECT_EQ(result, Result::Created);
}

TEST_F(NamedMutexTest, AcquireWaitsUntilTheHolderGoes) {
    auto holder = IpcPeerProcess::Start("mutex_holder", {"hold", "Settings"});
    ASSERT_TRUE(holder);
    // "held 0" means this holder started no child.
    ASSERT_EQ(holder->ReadLine(), "held 0");
    EXPECT_FALSE(NamedMutex::Acquire("Settings", 30ms));

    auto waiting = std::async(std::launch::async, [] { return NamedMutex::Acquire("Settings", kPeerWait); });
    std::this_thread::sleep_for(20ms);  // lets Acquire start waiting; it must succeed either way
    holder->Kill();
    auto lock = waiting.get();
    ASSERT_TRUE(lock);
    // The lock now held by this process blocks another process, just as the killed holder did.
    EXPECT_EQ(TryFromAnotherProcess("Settings"), 1);

    lock.reset();
    // nullopt means no time limit; the name is free, so this returns at once.
    auto forever = NamedMutex::Acquire("Settings", std::nullopt);
    ASSERT_TRUE(forever);
    EXPECT_TRUE(NamedMutex::Exists("Settings"));
}

}  // namespace
}  // namespace tessel::platform
