#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/Screen.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// A private X server on a display number it picks itself (-displayfd), stopped at the end.
class VirtualDisplay {
public:
    VirtualDisplay() {
        SpawnOptions options;
        options.output = OutputMode::Capture;
        options.error = OutputMode::Discard;
        // -noreset keeps root window properties after the last client leaves.
        m_server =
            Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, options);
        if (!m_server) return;
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{m_server.child->Output().Get(), POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            if (::read(entry.fd, &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        if (!number.empty()) m_name = ":" + number;
    }
    ~VirtualDisplay() {
        if (!m_server) return;
        m_server.child->Signal(SIGTERM);
        if (!m_server.child->Wait(kPatience)) {
            m_server.child->Signal(SIGKILL);
            m_server.child->Wait();
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Started() const { return static_cast<bool>(m_server); }
    const std::string& Name() const { return m_name; }

private:
    SpawnResult m_server;
    std::string m_name;
};

// Sets _NET_WORKAREA on the display as a window manager would.
int SetWorkArea(const std::string& display, const std::vector<std::string>& area) {
    std::vector<std::string> arguments{test::PeerProgram("set_work_area").string()};
    arguments.insert(arguments.end(), area.begin(), area.end());
    SpawnOptions options;
    options.environment = {{"DISPLAY", display}};
    auto started = Spawn(arguments, options);
    if (!started) return -1;
    const auto status = started.child->Wait(kPatience);
    return status && status->kind == ExitStatus::Kind::Exited ? status->code : -1;
}

TEST(Screen, ReadsSizeAndWorkAreaFromTheXServer) {
    VirtualDisplay display;
    if (!display.Started()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not say which display it took";

    // Without a window manager the work area is the whole screen.
    const auto plain = PrimaryScreen(display.Name());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 1024);
    EXPECT_EQ(plain->height, 768);
    EXPECT_EQ(plain->workArea, (ScreenRect{0, 0, 1024, 768}));

    const int result = SetWorkArea(display.Name(), {"0", "28", "1024", "700"});
    if (result == 77) GTEST_SKIP() << "the peer was built without Xlib";
    ASSERT_EQ(result, 0);
    {
        // $DISPLAY is used when no name is given.
        test::ScopedEnv variable("DISPLAY", display.Name());
        const auto withPanel = PrimaryScreen();
        ASSERT_TRUE(withPanel);
        EXPECT_EQ(withPanel->workArea, (ScreenRect{0, 28, 1024, 700}));
        EXPECT_EQ(withPanel->width, 1024);
    }

    // A work area larger than the screen is a window manager's mistake: the screen stands.
    ASSERT_EQ(SetWorkArea(display.Name(), {"0", "0", "4096", "4096"}), 0);
    const auto broken = PrimaryScreen(display.Name());
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->workArea, (ScreenRect{0, 0, 1024, 768}));
}

}  // namespace
}  // namespace tessel::platform
