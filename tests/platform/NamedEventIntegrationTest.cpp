/*
 * Integration tests for a named event shared between processes. Each test creates the event here
 * under the fixture's runtime root, then starts event_peer helper processes that wait on it or set
 * it by name. The tests check auto-reset and manual-reset behaviour, that an existing event keeps
 * its kind and state, and that a file there that is not an event is refused. StartWaiters returns
 * only after each peer has printed "ready", so a later Set comes after every peer reported it was
 * about to wait.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/IpcPeerProcess.h"
#include "platform/NamedEvent.h"
#include "platform/RuntimeRoot.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using test::IpcPeerProcess;
using test::kPeerWait;
using namespace std::chrono_literals;
using Result = NamedEvent::Result;
using WaitResult = NamedEvent::WaitResult;

class NamedEventTest : public ::testing::Test {
protected:
    // Peers that wait on `name` (each up to kPeerWait), started and ready to wait.
    static std::vector<std::unique_ptr<IpcPeerProcess>> StartWaiters(const std::string& name, int count) {
        // Returns an empty vector if any peer fails to start, so the caller's size check fails
        // rather than running with fewer waiters.
        std::vector<std::unique_ptr<IpcPeerProcess>> waiters;
        for (int i = 0; i < count; ++i) {
            auto peer = IpcPeerProcess::Start("event_peer", {"wait", name, std::to_string(kPeerWait.count())});
            if (!peer) return {};
            EXPECT_EQ(peer->ReadLine(), "ready");
            waiters.push_back(std::move(peer));
        }
        return waiters;
    }

    // Polled rather than waited on, so a test can see exactly how many peers one Set has released
    // so far.
    static int CountEnded(std::vector<std::unique_ptr<IpcPeerProcess>>& waiters) {
        int ended = 0;
        for (auto& waiter : waiters) ended += waiter->Running() ? 0 : 1;
        return ended;
    }

    // Holds the runtime root that the named objects of each test resolve under while the fixture
    // exists.
    tessel::test::ScopedRuntimeRoot m_root;
};

TEST_F(NamedEventTest, AutoResetReleasesOneWaiterPerSet) {
    // The second argument selects manual reset and the third the initial signalled state. The
    // "Global\\" prefix names the same event the peers open as plain "ScanDone".
    auto [event, result] = NamedEvent::Create("Global\\ScanDone", false, false);
    ASSERT_EQ(result, Result::Created);
    auto waiters = StartWaiters("ScanDone", 3);
    ASSERT_EQ(waiters.size(), 3u);

    // With auto-reset, each Set must end exactly one more peer: after round r, r peers have ended.
    for (int round = 1; round <= 3; ++round) {
        event->Set();
        // Polls every millisecond until the expected count is reached or kPeerWait runs out.
        const auto end = std::chrono::steady_clock::now() + kPeerWait;
        while (CountEnded(waiters) < round && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(CountEnded(waiters), round);
        // The waiter that took the signal reset the event: nothing is left for anyone else.
        EXPECT_EQ(event->Wait(0ms), WaitResult::TimedOut) << "round " << round;
    }
    // A released peer exits with 0; a peer whose wait timed out exits with 1.
    for (auto& waiter : waiters) EXPECT_EQ(waiter->WaitExit(), 0);
}

TEST_F(NamedEventTest, ManualResetReleasesAllUntilReset) {
    auto [event, result] = NamedEvent::Create("Reload", true, false);
    ASSERT_EQ(result, Result::Created);
    EXPECT_TRUE(event->ManualReset());
    auto waiters = StartWaiters("Reload", 3);
    ASSERT_EQ(waiters.size(), 3u);

    // A manual-reset Set releases all three peers and stays signalled, so the two zero waits below
    // both see it.
    event->Set();
    for (auto& waiter : waiters) EXPECT_EQ(waiter->WaitExit(), 0);
    EXPECT_EQ(event->Wait(0ms), WaitResult::Signalled);
    EXPECT_EQ(event->Wait(0ms), WaitResult::Signalled);

    event->Reset();
    EXPECT_EQ(event->Wait(0ms), WaitResult::TimedOut);
    // After the Reset, a peer with a short wait finds nothing and times out.
    auto late = IpcPeerProcess::Start("event_peer", {"wait", "Reload", "30"});
    ASSERT_TRUE(late);
    EXPECT_EQ(late->WaitExit(), 1);  // timed out
}

TEST_F(NamedEventTest, HelperSetWakesTheProgramsWait) {
    auto [event, result] = NamedEvent::Create("HelperFinished", false, false);
    ASSERT_EQ(result, Result::Created);
    // Created unsignalled, so a wait here only times out.
    EXPECT_EQ(event->Wait(30ms), WaitResult::TimedOut);

    NamedEvent* program = event.get();
    // This process waits on one thread while a separate helper process sets the event.
    auto waiting = std::async(std::launch::async, [program] { return program->Wait(kPeerWait); });
    auto helper = IpcPeerProcess::Start("event_peer", {"set", "HelperFinished"});
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->WaitExit(), 0);
    EXPECT_EQ(waiting.get(), WaitResult::Signalled);
    // The auto-reset wait that woke consumed the signal.
    EXPECT_EQ(event->Wait(0ms), WaitResult::TimedOut);
}

TEST_F(NamedEventTest, ExistingEventKeepsItsKindAndState) {
    // Open only finds an existing event; it never creates one.
    EXPECT_FALSE(NamedEvent::Open("Nothing"));
    auto [event, result] = NamedEvent::Create("Kind", true, true);
    ASSERT_EQ(result, Result::Created);
    // Both the prefix and the arguments differ, yet the existing manual-reset, signalled event is
    // returned unchanged.
    auto [again, againResult] = NamedEvent::Create("Local\\Kind", false, false);
    ASSERT_EQ(againResult, Result::AlreadyExists);
    EXPECT_TRUE(again->ManualReset());
    EXPECT_EQ(again->Wait(0ms), WaitResult::Signalled);
    auto opened = NamedEvent::Open("Kind");
    ASSERT_TRUE(opened);
    // A Reset through another handle shows on the first one, so all three handles refer to one
    // object.
    opened->Reset();
    EXPECT_EQ(event->Wait(0ms), WaitResult::TimedOut);

    // Auto-reset and initially signalled: the first zero wait takes the signal and the second
    // finds none.
    auto [initial, initialResult] = NamedEvent::Create("Initial", false, true);
    ASSERT_EQ(initialResult, Result::Created);
    EXPECT_FALSE(initial->ManualReset());
    EXPECT_EQ(initial->Wait(0ms), WaitResult::Signalled);
    EXPECT_EQ(initial->Wait(0ms), WaitResult::TimedOut);
}

TEST_F(NamedEventTest, FileThatIsNotAnEventIsRefused) {
    // A 64-byte file mapping placed where the event would live; Open and Create must both refuse
    // it rather than use it or replace it.
    const auto path = RuntimeObjectPath("event", "Foreign");
    ASSERT_TRUE(path);
    auto [mapping, result] = FileMapping::CreateAt(*path, 64);
    ASSERT_EQ(result, FileMapping::Result::Created);
    EXPECT_FALSE(NamedEvent::Open("Foreign"));
    EXPECT_EQ(NamedEvent::Create("Foreign", false, false).second, Result::Failed);
}

}  // namespace
}  // namespace tessel::platform
