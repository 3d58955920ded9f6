#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CompanionProcess.h"
#include "platform/WindowProtocol.h"

namespace tessel::companion::test {
namespace {

namespace L = GlobalDataLayout;

constexpr char kMonitor[] = "KestrixMon.exe";

class FloatingMonitorTest : public CompanionTest {
protected:
    // Waits until the monitor has published a live window in the block.
    platform::WindowHandle WaitForMonitorWindow() {
        platform::WindowHandle window = 0;
        PumpUntil([&] {
            window = static_cast<platform::WindowHandle>(Int(L::kMonitorWindow));
            return window != 0 && m_directory.IsWindow(window) && Byte(L::kMonitorShown) == 1;
        });
        return window;
    }

    // Posts a command to the monitor as the program does.
    void Command(platform::WindowHandle monitor, std::uint64_t command, std::int64_t lParam = 0) {
        ASSERT_TRUE(m_directory.PostMessage(monitor, kBlockCommandMessage, command, lParam));
    }

    // Command 29 ends the monitor, which withdraws its window from the block and the directory.
    void CloseAndExpectGone(platform::ChildProcess& child, platform::WindowHandle monitor) {
        Command(monitor, kMonitorCloseCommand);
        const auto status = child.Wait(kPatience);
        ASSERT_TRUE(status) << "command 29 did not close the monitor";
        EXPECT_TRUE(status->Succeeded()) << "exit " << status->code << " signal " << status->signal;
        EXPECT_EQ(Int(L::kMonitorWindow), 0);
        EXPECT_EQ(Byte(L::kMonitorShown), 0);
        EXPECT_FALSE(m_directory.IsWindow(monitor));
    }
};

TEST_F(FloatingMonitorTest, PublishesItselfSendsItsMenuCommandsAndClosesOn29) {
    MakeBlock();
    platform::ChildProcess* child = Start(kMonitor, "一键优化内存|显示 Tessel");
    ASSERT_TRUE(child);
    const platform::WindowHandle monitor = WaitForMonitorWindow();
    ASSERT_NE(monitor, 0u) << "the monitor published no window in the block";
    EXPECT_EQ(Byte(L::kMonitorTopmost), 1) << "the monitor floats above other windows from the start";

    // The menu's commands reach the main window through the block, in the order chosen.
    ASSERT_TRUE(PumpUntil([&] { return m_commands.size() >= 2; })) << "no command arrived";
    EXPECT_EQ(m_commands, (std::vector<std::uint64_t>{13, 1}));

    // Command 30 sets the topmost state to its lParam.
    Command(monitor, kMonitorTopmostCommand, 0);
    EXPECT_TRUE(PumpUntil([&] { return Byte(L::kMonitorTopmost) == 0; })) << "command 30 with 0 left it topmost";
    Command(monitor, kMonitorTopmostCommand, 1);
    EXPECT_TRUE(PumpUntil([&] { return Byte(L::kMonitorTopmost) == 1; })) << "command 30 with 1 did not set it";

    CloseAndExpectGone(*child, monitor);
}

TEST_F(FloatingMonitorTest, ItsOwnCloseAsksTheProgramAndTopmostSwitchesItself) {
    MakeBlock();
    platform::ChildProcess* child = Start(kMonitor, "悬浮窗始终保持在其他窗口前面|显示悬浮窗");
    ASSERT_TRUE(child);
    const platform::WindowHandle monitor = WaitForMonitorWindow();
    ASSERT_NE(monitor, 0u);
    // "显示悬浮窗" is the program's to carry out (it saves "ShowMonitor" and answers with 29).
    ASSERT_TRUE(PumpUntil([&] { return !m_commands.empty(); }));
    EXPECT_EQ(m_commands, (std::vector<std::uint64_t>{16}));
    EXPECT_TRUE(PumpUntil([&] { return Byte(L::kMonitorTopmost) == 0; })) << "the topmost item did not switch";
    CloseAndExpectGone(*child, monitor);
}

TEST_F(FloatingMonitorTest, WaitsForTheProgramAndFindsTheBlockWhenItComes) {
    platform::ChildProcess* child = Start(kMonitor);
    ASSERT_TRUE(child);
    // Without a block the monitor keeps running, and publishes its window once the block is made.
    std::this_thread::sleep_for(1500ms);
    ASSERT_FALSE(child->Wait(0ms)) << "the monitor ended without the program";
    MakeBlock();
    const platform::WindowHandle monitor = WaitForMonitorWindow();
    ASSERT_NE(monitor, 0u) << "the monitor did not find the block made after it started";
    CloseAndExpectGone(*child, monitor);
}

TEST_F(FloatingMonitorTest, EndsCleanlyOnTermination) {
    MakeBlock();
    platform::ChildProcess* child = Start(kMonitor);
    ASSERT_TRUE(child);
    const platform::WindowHandle monitor = WaitForMonitorWindow();
    ASSERT_NE(monitor, 0u);
    ASSERT_TRUE(child->Signal(SIGTERM));
    const auto status = child->Wait(kPatience);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->Succeeded());
    EXPECT_EQ(Int(L::kMonitorWindow), 0);
    EXPECT_EQ(Byte(L::kMonitorShown), 0);
}

// Waits for a forked child up to the patience; its exit code, or −1.
int WaitForFork(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST_F(FloatingMonitorTest, RefusesTheCommandsOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "standing in for another user needs root";
    MakeBlock();
    platform::ChildProcess* child = Start(kMonitor);
    ASSERT_TRUE(child);
    const platform::WindowHandle monitor = WaitForMonitorWindow();
    ASSERT_NE(monitor, 0u);
    const auto entry = m_directory.Window(monitor);
    ASSERT_TRUE(entry);

    // Only the monitor's uid check stands between the other user and the window: the folders can
    // be passed through and the host's socket is writable by everyone.
    for (const auto& folder : {m_root.Path().parent_path(), m_root.Path(), entry->host.parent_path()}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
    }
    ASSERT_EQ(::chmod(entry->host.c_str(), 0777), 0);
    platform::WindowRequest request;
    request.kind = platform::WindowRequestKind::Send;
    request.window = monitor;
    request.message = kBlockCommandMessage;
    request.wParam = kMonitorCloseCommand;
    const std::vector<std::uint8_t> bytes = platform::EncodeWindowRequest(request);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = entry->host.string();
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);

    // As root, a child that became "nobody" stands for another user's process. It may use system
    // calls only (this process has threads): 0 = refused without a reply, 1 = answered.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(11);
        if (::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) ::_exit(0);
        pollfd waitFor{socket, POLLIN, 0};
        if (::poll(&waitFor, 1, 5000) != 1) ::_exit(13);
        char reply[64];
        ::_exit(::recv(socket, reply, sizeof reply, 0) > 0 ? 1 : 0);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForFork(pid), 0) << "the other user's command was answered (or could not be sent)";

    // The monitor lives on and still takes its own user's commands.
    Command(monitor, kMonitorTopmostCommand, 0);
    ASSERT_TRUE(PumpUntil([&] { return Byte(L::kMonitorTopmost) == 0; }));
    EXPECT_FALSE(child->Wait(0ms)) << "the other user's command 29 closed the monitor";
    EXPECT_EQ(Byte(L::kMonitorShown), 1);
    CloseAndExpectGone(*child, monitor);
}

}  // namespace
}  // namespace tessel::companion::test
