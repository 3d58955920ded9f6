/*
 * Answers whether a full-screen program holds the display, from one desktop snapshot.
 * IsFullScreenAppActive reads the snapshot and the active process's executable file name, then
 * hands both to DecideFullScreenAppActive, which holds every rule. The decision rests on small
 * rectangle helpers: exact screen cover, point containment, the first shown window at a point, and
 * whether two windows belong to one program.
 */
#include "core/FullScreenDetection.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Process.h"

namespace tessel {
namespace {

using platform::DesktopWindow;

bool CoversScreen(const DesktopWindow& window, int width, int height) {
    // Exact equality: a window one pixel larger or shifted, such as {-1, 0, width, height}, does
    // not count.
    return window.rect == platform::ScreenRect{0, 0, width, height};
}

bool Contains(const platform::ScreenRect& rect, int x, int y) {
    // Half-open on the right and bottom: with left 0 and width 1920, x 1919 is inside and 1920 is
    // not.
    return x >= rect.left && y >= rect.top && x < rect.left + rect.width && y < rect.top + rect.height;
}

// The window a click at the point would reach: the topmost shown window containing it.
const DesktopWindow* WindowAt(const std::vector<DesktopWindow>& windows, int x, int y) {
    for (const auto& window : windows) {
        if (window.visible && !window.minimised && Contains(window.rect, x, y)) return &window;
    }
    return nullptr;
}

bool SameProgram(const DesktopWindow& window, const DesktopWindow& active) {
    // A pid of 0 or below never matches by pid, so such a window only matches itself by id.
    return window.id == active.id || (window.pid > 0 && window.pid == active.pid);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

bool DecideFullScreenAppActive(const platform::DesktopSnapshot& desktop, std::string_view activeExecutableName) {
    const int width = desktop.screenWidth;
    const int height = desktop.screenHeight;
    if (width <= 0 || height <= 0) return false;

    if (!desktop.active) {
        return std::any_of(desktop.windows.begin(), desktop.windows.end(), [&](const DesktopWindow& window) {
            return window.visible && !window.minimised && (window.topmost || window.fullScreen) &&
                   CoversScreen(window, width, height);
        });
    }
    const DesktopWindow& active = *desktop.active;
    if (active.desktop) return false;
    if (active.pid > 3 && (EqualsIgnoringAsciiCase(activeExecutableName, "explorer.exe") ||
                           EqualsIgnoringAsciiCase(activeExecutableName, "taskmgr.exe"))) {
        return false;
    }
    if (!WindowAt(desktop.windows, 0, 0) && CoversScreen(active, width, height)) return true;

    // The last pixel in each direction: for 1920×1080 the corners are (0,0), (1919,1079), (0,1079)
    // and (1919,0). all_of stops at the first corner that fails.
    const int corners[4][2] = {{0, 0}, {width - 1, height - 1}, {0, height - 1}, {width - 1, 0}};
    return std::all_of(std::begin(corners), std::end(corners), [&](const int(&corner)[2]) {
        const DesktopWindow* window = WindowAt(desktop.windows, corner[0], corner[1]);
        return window && !window->desktop && SameProgram(*window, active);
    });
}

bool IsFullScreenAppActive() {
    const auto desktop = platform::ReadDesktopSnapshot();
    if (!desktop) return false;
    std::string executable;
    // Without an active window or a positive pid the name stays empty, which equals neither shell
    // name, so that exclusion is skipped.
    if (desktop->active && desktop->active->pid > 0) {
        if (const auto path = platform::ProcessExecutablePath(desktop->active->pid))
            executable = path->filename().string();
    }
    return DecideFullScreenAppActive(*desktop, executable);
}

}  // namespace tessel
