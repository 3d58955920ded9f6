#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/Screen.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace tessel::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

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
    test::VirtualDisplay display;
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
