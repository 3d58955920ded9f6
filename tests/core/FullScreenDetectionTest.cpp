/*
 * Checks DecideFullScreenAppActive, which takes a desktop snapshot (screen size, optional active
 * window, and windows listed from the top down) plus the active program's executable name, and
 * decides whether a full-screen program owns the screen. With no active window, only a visible,
 * unminimised, topmost or full-screen window that covers the whole screen counts. With an active
 * window, whatever lies at each screen corner must belong to the active program. Shell
 * executables, the desktop window and a zero screen size all give false.
 */
#include <gtest/gtest.h>

#include "core/FullScreenDetection.h"

namespace tessel {
namespace {

using platform::DesktopSnapshot;
using platform::DesktopWindow;
using platform::ScreenRect;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Builds a visible window with the given id, pid and screen rectangle; every other flag keeps its
// default.
DesktopWindow Window(std::uint64_t id, int pid, ScreenRect rect) {
    DesktopWindow window;
    window.id = id;
    window.pid = pid;
    window.rect = rect;
    window.visible = true;
    return window;
}

const ScreenRect kFull{0, 0, kWidth, kHeight};

// Fields go in the order width, height, active window, window list; kFull matches this size
// exactly.
DesktopSnapshot Desktop(std::optional<DesktopWindow> active, std::vector<DesktopWindow> windows) {
    return {kWidth, kHeight, active, std::move(windows)};
}

TEST(FullScreenDetection, WithoutAnActiveWindowOnlyATopmostScreenCoverCounts) {
    auto cover = Window(1, 500, kFull);
    cover.topmost = true;
    EXPECT_TRUE(DecideFullScreenAppActive(Desktop(std::nullopt, {cover}), ""));

    auto game = Window(2, 600, kFull);
    game.fullScreen = true;  // the full-screen layer lies above every other, as topmost windows do
    EXPECT_TRUE(DecideFullScreenAppActive(Desktop(std::nullopt, {game}), ""));

    auto plain = Window(3, 700, kFull);
    EXPECT_FALSE(DecideFullScreenAppActive(Desktop(std::nullopt, {plain}), ""));
    auto minimised = cover;
    minimised.minimised = true;
    auto hidden = cover;
    hidden.visible = false;
    auto almost = cover;
    // One pixel short of the screen height is already not covering.
    almost.rect = {0, 0, kWidth, kHeight - 1};
    EXPECT_FALSE(DecideFullScreenAppActive(Desktop(std::nullopt, {minimised, hidden, almost}), ""));
}

TEST(FullScreenDetection, TheActiveWindowMustOwnAllFourCorners) {
    auto game = Window(10, 1234, kFull);
    game.fullScreen = true;
    auto gameOverlay = Window(11, 1234, {0, 0, 300, 300});  // another window of the same program
    auto panel = Window(20, 99, {0, kHeight - 40, kWidth, 40});
    auto desktopWindow = Window(30, 1234, kFull);
    desktopWindow.desktop = true;
    auto video = Window(40, 555, {0, 0, kWidth / 2, kHeight});  // half the screen
    auto otherHalf = Window(41, 556, {kWidth / 2, 0, kWidth / 2, kHeight});

    struct Case {
        const char* what;
        DesktopSnapshot desktop;
        const char* executable;
        bool fullScreen;
    };
    // The list is ordered from the top, so a panel listed before the game owns the bottom corners.
    // An empty list leaves the decision to whether the active window covers the screen.
    const Case cases[] = {
        {"full-screen game on top", Desktop(game, {game, panel}), "game", true},
        {"a second window of the game at a corner", Desktop(game, {gameOverlay, game}), "game", true},
        {"a panel of another program over a corner", Desktop(game, {panel, game}), "game", false},
        {"the active window covers only half", Desktop(video, {video, otherHalf}), "player", false},
        {"covering but nothing listed under the corner", Desktop(game, {}), "game", true},
        {"not covering and nothing listed", Desktop(video, {}), "player", false},
        {"the shell's file manager", Desktop(game, {game}), "Explorer.EXE", false},
        {"the task manager", Desktop(game, {game}), "taskmgr.exe", false},
        {"the desktop window is active", Desktop(desktopWindow, {desktopWindow}), "desktop", false},
        {"the desktop window owns the corners", Desktop(game, {desktopWindow, game}), "game", false},
        {"no screen size", DesktopSnapshot{0, 0, game, {game}}, "game", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DecideFullScreenAppActive(c.desktop, c.executable), c.fullScreen) << c.what;

    // The shell names count only for real processes (above the system's own pids).
    auto early = game;
    // Pid 3 lies below the bound for real processes, so the shell's executable name no longer
    // blocks the result.
    early.pid = 3;
    EXPECT_TRUE(DecideFullScreenAppActive(Desktop(early, {early}), "explorer.exe"));
}

TEST(FullScreenDetection, WindowsOfUnknownProgramsMatchOnlyThemselves) {
    // Pid 0 marks an unknown owner, so two windows with pid 0 do not count as the same program.
    auto game = Window(10, 0, kFull);  // no _NET_WM_PID
    auto stranger = Window(11, 0, {0, 0, 10, 10});
    EXPECT_TRUE(DecideFullScreenAppActive(Desktop(game, {game}), ""));
    EXPECT_FALSE(DecideFullScreenAppActive(Desktop(game, {stranger, game}), ""));
}

}  // namespace
}  // namespace tessel
