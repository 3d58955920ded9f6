/*
 * Exercises the window directory against other processes: each test starts a window_peer process,
 * polls FindWindow until the peer's window is published, then posts or sends to it and pumps this
 * process's loop until the answers arrive. The fixture's loop and directory are shared by every
 * step, so replies reach the handlers given to CreateWindow only while PumpUntil or Pump runs. The
 * cases cover message order, copy data in both directions, cleanup after a kill, hung peers,
 * connections that never send a usable request, and the directory's handling of this process's own
 * windows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Pipe.h"
#include "platform/WindowDirectory.h"
#include "platform/WindowProtocol.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using namespace std::chrono_literals;
using test::PeerProcess;

// Message numbers the window_peer answers: kEcho is answered with kEchoReply carrying lParam + 1
// (so 990 comes back as 991), and kQuit makes the peer exit with status 0.
constexpr std::uint32_t kEcho = WM_USER + 1;
constexpr std::uint32_t kEchoReply = WM_USER + 2;
constexpr std::uint32_t kQuit = WM_USER + 0x10;

class WindowDirectoryTest : public ::testing::Test {
protected:
    // Waits for a window of `className` to be published by another process.
    WindowHandle WaitForWindow(std::string_view className) {
        // At most 500 polls 10 ms apart, about five seconds, before returning 0, which every
        // caller asserts against.
        for (int i = 0; i < 500; ++i) {
            if (const WindowHandle found = m_directory.FindWindow(className, std::nullopt)) return found;
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    // Pumps until `done` holds (bounded generously; never a measurement).
    template <typename Predicate>
    bool PumpUntil(Predicate done) {
        // Each pass pumps for at most 20 ms, so a false result comes at most one pump after the 20
        // s deadline.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            m_loop.PumpFor(20ms);
        }
        return true;
    }

    // Members are built in declaration order and destroyed in reverse, so the directory, which is
    // built from the loop, goes before the loop.
    test::ScopedRuntimeRoot m_root;
    MessageLoop m_loop;
    WindowDirectory m_directory{m_loop};
};

TEST_F(WindowDirectoryTest, PostedMessagesCrossProcessesInOrder) {
    std::vector<WindowMessage> replies;
    // The handler moves each message into `replies`, so only the copy in the vector holds its
    // contents afterwards.
    const WindowHandle self = m_directory.CreateWindow("TesselTest", "Tessel", [&](WindowMessage& m) {
        replies.push_back(std::move(m));
        return 0;
    });
    ASSERT_NE(self, 0u);
    PeerProcess peer("window_peer", {"serve", "PeerClass", "Peer Caption"});
    const WindowHandle remote = WaitForWindow("peerclass");  // class names ignore case
    ASSERT_NE(remote, 0u);
    EXPECT_EQ(m_directory.FindWindow(std::nullopt, "Peer Caption"), remote);
    EXPECT_EQ(m_directory.FindWindow(std::nullopt, "peer caption"), 0u);  // captions are exact
    // The window entry records the process that published it, which must be the peer just started.
    EXPECT_EQ(m_directory.Window(remote)->pid, peer.Pid());

    // Self travels as wParam and the answers come back to self's handler; lParams 0, 10, ..., 990
    // make each reply identify its request, so checking index i against i * 10 + 1 proves the
    // order was kept.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(m_directory.PostMessage(remote, kEcho, self, i * 10));
    ASSERT_TRUE(PumpUntil([&] { return replies.size() == 100; }));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(replies[static_cast<std::size_t>(i)].message, kEchoReply);
        EXPECT_EQ(replies[static_cast<std::size_t>(i)].lParam, i * 10 + 1);
        EXPECT_EQ(replies[static_cast<std::size_t>(i)].senderPid, peer.Pid());
    }
    ASSERT_TRUE(m_directory.PostMessage(remote, kQuit));
    EXPECT_EQ(peer.Wait(20), 0);
}

TEST_F(WindowDirectoryTest, CopyDataIsSentBothWays) {
    std::vector<std::uint8_t> received;
    std::uint64_t receivedData = 0;
    std::uint64_t receivedFrom = 0;
    const WindowHandle self = m_directory.CreateWindow("TesselTest", "Tessel", [&](WindowMessage& m) -> std::int64_t {
        // Only WM_COPYDATA is recorded and answered with 1; anything else is answered with 0.
        if (m.message != WM_COPYDATA) return 0;
        const auto* data = m.Parameter<CopyData>();
        receivedData = data->dwData;
        receivedFrom = m.wParam;
        received = data->payload;
        return 1;
    });
    PeerProcess peer("window_peer", {"serve", "KestrixService", "service"});
    const WindowHandle remote = WaitForWindow("KestrixService");
    ASSERT_NE(remote, 0u);

    // Byte i holds i * 7 modulo 256 (byte 40 holds 24), a pattern that makes a reversed or shifted
    // copy visible.
    std::vector<std::uint8_t> payload(7280);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    // The peer answers the send with the payload's length and sends a copy back with dwData raised
    // by one, its own handle as wParam and the bytes in reverse order, which the checks below
    // expect.
    const SendOutcome sent = m_directory.SendCopyData(remote, self, 250, payload, 5000ms);
    ASSERT_EQ(sent.status, SendStatus::Handled);
    EXPECT_EQ(sent.result, 7280);

    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(receivedData, 251u);
    EXPECT_EQ(receivedFrom, remote);
    EXPECT_TRUE(std::equal(received.begin(), received.end(), payload.rbegin(), payload.rend()));
}

TEST_F(WindowDirectoryTest, WindowsOfAKilledProcessDisappear) {
    PeerProcess peer("window_peer", {"serve", "Doomed", "doomed"});
    const WindowHandle remote = WaitForWindow("Doomed");
    ASSERT_NE(remote, 0u);
    bool listed = false;
    // The whole list is scanned, since other entries may stand before the peer's.
    for (const auto& entry : m_directory.EnumWindows()) listed |= entry.handle == remote && entry.caption == "doomed";
    EXPECT_TRUE(listed);

    peer.Kill();
    // No waiting follows the kill: every lookup must fail at once, and the list is empty because
    // this test made no window of its own.
    EXPECT_EQ(m_directory.FindWindow("Doomed", std::nullopt), 0u);
    EXPECT_FALSE(m_directory.PostMessage(remote, kEcho));
    EXPECT_EQ(m_directory.SendMessageTimeout(remote, kEcho, 0, 0, 500ms).status, SendStatus::NoWindow);
    EXPECT_TRUE(m_directory.EnumWindows().empty());
}

TEST_F(WindowDirectoryTest, SendToAHungProcessGivesUpOrTimesOut) {
    PeerProcess peer("window_peer", {"hang", "Hung"});
    const WindowHandle remote = WaitForWindow("Hung");
    ASSERT_NE(remote, 0u);
    // Without "abort if hung" the sender waits for its time-out.
    EXPECT_EQ(m_directory.SendMessageTimeout(remote, kEcho, 0, 0, 300ms, false).status, SendStatus::TimedOut);
    // The message above now waits unhandled in the peer's queue: the peer counts as hung.
    EXPECT_EQ(m_directory.SendMessageTimeout(remote, kEcho, 0, 0, 10s, true).status, SendStatus::Hung);
}

// Encodes a default request and drops its last byte, so the host sees a request one byte short.
std::vector<std::uint8_t> RequestCutShort() {
    auto bytes = EncodeWindowRequest({});
    bytes.pop_back();
    return bytes;
}

// Connections to a window's host that do not bring a well-formed request in time.
struct HostileCase {
    const char* what;
    std::vector<std::uint8_t> sends;  // nothing: the connection stays silent
};

const HostileCase kHostileCases[] = {
    {"silent", {}},
    {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'q', 'u', 'e', 's', 't'}},
    {"a request cut short", RequestCutShort()},
};

TEST_F(WindowDirectoryTest, ConnectionsThatSayNothingUsefulHoldUpNoMessage) {
    PeerProcess peer("window_peer", {"serve", "KestrixService", "service"});
    const WindowHandle remote = WaitForWindow("KestrixService");
    ASSERT_NE(remote, 0u);
    const auto host = m_directory.Window(remote)->host;
    for (const HostileCase& c : kHostileCases) {
        // Each of these would hold a host that reads one connection at a time for its whole
        // read time-out, several times the time-out the message below is sent with.
        std::vector<std::unique_ptr<PipeConnection>> hostile;
        // All eight connections of a case stay open in `hostile` while the message is sent, and
        // close together when the vector is destroyed at the end of the iteration, before the next
        // case starts.
        for (int i = 0; i < 8; ++i) {
            auto connection = ConnectPipeAt(host, 5s);
            ASSERT_TRUE(connection) << c.what;
            if (!c.sends.empty()) {
                ASSERT_EQ(connection->Send(c.sends), PipeResult::Ok) << c.what;
            }
            hostile.push_back(std::move(connection));
        }
        // With abort-if-hung off, only running past the 5 s time-out could keep the result from
        // being Handled.
        const SendOutcome sent = m_directory.SendMessageTimeout(remote, kEcho, 0, 41, 5s, false);
        EXPECT_EQ(sent.status, SendStatus::Handled) << c.what;
    }
    // A silent connection is closed by the host in the end, not kept for good.
    auto silent = ConnectPipeAt(host, 5s);
    ASSERT_TRUE(silent);
    std::vector<std::uint8_t> nothing;
    EXPECT_EQ(silent->Receive(nothing, 20s), PipeResult::Closed);
}

TEST_F(WindowDirectoryTest, CaptionChangesAreSeenAndOwnWindowsWithdrawn) {
    int handled = 0;
    // The handler answers with lParam, so a send's result tells which message it was (9 below).
    const WindowHandle self = m_directory.CreateWindow("TesselMain", "Veltor", [&](WindowMessage& m) {
        ++handled;
        return m.lParam;
    });
    ASSERT_NE(self, 0u);
    EXPECT_EQ(m_directory.FindWindow(std::nullopt, "Veltor"), self);
    // Renaming replaces the caption: the old one no longer finds the window.
    EXPECT_TRUE(m_directory.SetWindowText(self, "Tessel beta"));
    EXPECT_EQ(m_directory.FindWindow(std::nullopt, "Veltor"), 0u);
    EXPECT_EQ(m_directory.FindWindow("tesselmain", "Tessel beta"), self);

    // Messages to a window of this process go straight to its loop.
    EXPECT_TRUE(m_directory.PostMessage(self, WM_USER + 0x95));
    // The posted message waits in the loop until this pump delivers it; the send below is answered
    // before it returns, bringing `handled` to two.
    EXPECT_EQ(m_loop.Pump(), 1u);
    EXPECT_EQ(m_directory.SendMessageTimeout(self, WM_USER, 0, 9, 100ms).result, 9);
    EXPECT_EQ(handled, 2);

    // After destruction neither the directory nor the loop knows the handle.
    m_directory.DestroyWindow(self);
    EXPECT_EQ(m_directory.FindWindow("TesselMain", std::nullopt), 0u);
    EXPECT_FALSE(m_loop.IsWindow(self));
}

}  // namespace
}  // namespace tessel::platform
