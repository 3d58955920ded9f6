/*
 * Checks that ReadDesktopSnapshot reads the screen size, the active window and the client stacking
 * from an X server, with the test playing the window manager. The first test needs no server at
 * all; the second runs only where the X11 headers exist, starts an Xvfb display, reads it bare,
 * then creates windows through FakeWindowManager, publishes their EWMH properties on the root
 * window, destroys one listed window from a second connection, and reads again. The expected
 * snapshot lists windows topmost first and drops the destroyed one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ActiveWindow.h"
#include "platform/Process.h"
#include "support/VirtualDisplay.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Set only when the Xlib headers are found, so the X-based part below compiles only on such
// machines.
#define TESSEL_TEST_HAVE_X11 1
#endif

namespace tessel::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// No server answers this display name, so the read must come back empty rather than fail loudly.
TEST(ActiveWindow, NothingWithoutADisplay) {
    EXPECT_FALSE(ReadDesktopSnapshot(":65000"));
}

#if defined(TESSEL_TEST_HAVE_X11)

// The test plays the window manager: it publishes the EWMH properties a real one would.
class FakeWindowManager {
public:
    // XOpenDisplay returns null when it cannot connect; Connected() reports that, and the
    // destructor closes only a real connection.
    explicit FakeWindowManager(const std::string& display) : m_display(::XOpenDisplay(display.c_str())) {}
    ~FakeWindowManager() {
        if (m_display) ::XCloseDisplay(m_display);
    }
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;

    bool Connected() const { return m_display != nullptr; }

    // Each property is written only when there is something to say: no state list when `states` is
    // empty, no type when `type` is null, no _NET_WM_PID when `pid` is zero or less. The window is
    // mapped last.
    Window Create(int x, int y, int width, int height, const std::vector<const char*>& states, const char* type,
                  long pid) {
        const Window window = ::XCreateSimpleWindow(m_display, Root(), x, y, static_cast<unsigned>(width),
                                                    static_cast<unsigned>(height), 0, 0, 0);
        std::vector<Atom> stateAtoms;
        stateAtoms.reserve(states.size());
        for (const char* state : states) stateAtoms.push_back(Intern(state));
        if (!stateAtoms.empty()) SetAtoms(window, "_NET_WM_STATE", stateAtoms);
        if (type) SetAtoms(window, "_NET_WM_WINDOW_TYPE", {Intern(type)});
        // Xlib takes format-32 property data as an array of long, which is why `pid` is a long and
        // is passed by address.
        if (pid > 0) {
            ::XChangeProperty(m_display, window, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                              reinterpret_cast<unsigned char*>(&pid), 1);
        }
        ::XMapWindow(m_display, window);
        return window;
    }

    /// Bottom to top, as EWMH orders the list.
    void Publish(const std::vector<Window>& stacking, Window active) {
        // Window ids are widened to long for the same format-32 rule; a list of four windows
        // becomes four longs.
        std::vector<long> windows(stacking.begin(), stacking.end());
        ::XChangeProperty(m_display, Root(), Intern("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(windows.data()), static_cast<int>(windows.size()));
        // Copied into a long so its address can be handed to XChangeProperty as one format-32
        // item.
        long activeWindow = static_cast<long>(active);
        ::XChangeProperty(m_display, Root(), Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(&activeWindow), 1);
        ::XSync(m_display, False);
    }

private:
    Window Root() const { return DefaultRootWindow(m_display); }
    Atom Intern(const char* name) const { return ::XInternAtom(m_display, name, False); }
    void SetAtoms(Window window, const char* property, const std::vector<Atom>& atoms) {
        // Atoms are copied into longs before being written as a format-32 atom list.
        std::vector<long> values(atoms.begin(), atoms.end());
        ::XChangeProperty(m_display, window, Intern(property), XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    }

    Display* m_display;
};

TEST(ActiveWindow, ReadsTheStackingAndStatesTheWindowManagerPublishes) {
    test::VirtualDisplay display("800x600x24");
    // Without Xvfb the test is skipped rather than failed.
    if (!display.Started()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not say which display it took";

    // No window manager: the screen alone.
    const auto bare = ReadDesktopSnapshot(display.Name());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->screenWidth, 800);
    EXPECT_EQ(bare->screenHeight, 600);
    // No _NET_ACTIVE_WINDOW or stacking list has been published yet, so there is no active window
    // and no windows.
    EXPECT_FALSE(bare->active);
    EXPECT_TRUE(bare->windows.empty());

    FakeWindowManager manager(display.Name());
    ASSERT_TRUE(manager.Connected());
    const Window desktop = manager.Create(0, 0, 800, 600, {}, "_NET_WM_WINDOW_TYPE_DESKTOP", 0);
    const Window editor = manager.Create(40, 30, 300, 200, {"_NET_WM_STATE_HIDDEN"}, nullptr, 4242);
    const Window game =
        manager.Create(0, 0, 800, 600, {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"}, nullptr, 31337);
    // A small window that will be listed and then destroyed, to test a stale entry in the list.
    const Window gone = manager.Create(0, 0, 10, 10, {}, nullptr, 0);
    // Bottom to top: desktop, editor, gone, game; the game is named active.
    manager.Publish({desktop, editor, gone, game}, game);
    // A client destroyed after it was listed is left out, not a fatal X error.
    Display* other = ::XOpenDisplay(display.Name().c_str());
    ASSERT_NE(other, nullptr);
    ::XDestroyWindow(other, gone);
    ::XSync(other, False);
    ::XCloseDisplay(other);

    const auto snapshot = ReadDesktopSnapshot(display.Name());
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(snapshot->active);
    EXPECT_EQ(snapshot->active->id, game);
    EXPECT_EQ(snapshot->active->pid, 31337);
    EXPECT_EQ(snapshot->active->rect, (ScreenRect{0, 0, 800, 600}));
    EXPECT_TRUE(snapshot->active->fullScreen);
    EXPECT_TRUE(snapshot->active->topmost);
    EXPECT_TRUE(snapshot->active->visible);

    // Reversing the published list and dropping `gone` leaves game, editor, desktop.
    ASSERT_EQ(snapshot->windows.size(), 3u);  // topmost first, the destroyed one left out
    EXPECT_EQ(snapshot->windows[0], *snapshot->active);
    EXPECT_EQ(snapshot->windows[1].id, editor);
    EXPECT_EQ(snapshot->windows[1].rect, (ScreenRect{40, 30, 300, 200}));
    EXPECT_TRUE(snapshot->windows[1].minimised);
    EXPECT_FALSE(snapshot->windows[1].fullScreen);
    EXPECT_EQ(snapshot->windows[2].id, desktop);
    EXPECT_TRUE(snapshot->windows[2].desktop);
    // Create wrote no _NET_WM_PID for pid 0, so the snapshot reports 0.
    EXPECT_EQ(snapshot->windows[2].pid, 0);
}

#endif

}  // namespace
}  // namespace tessel::platform
