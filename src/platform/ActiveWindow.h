#pragma once
/// The active window and the stacking of the desktop's top-level windows, as the window manager
/// publishes them (EWMH): the facts behind "does a full-screen program own the screen?".
///
/// Read from the X server named by $DISPLAY (or `displayName`): the default screen's size, the
/// root window's _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST_STACKING, and for each client its
/// geometry in root coordinates, whether it is viewable, its _NET_WM_STATE (hidden, above,
/// fullscreen), its _NET_WM_WINDOW_TYPE (desktop) and its _NET_WM_PID. A client that goes away
/// while it is read is left out. Nothing when no display can be opened (no DISPLAY, Wayland
/// without XWayland, a build without Xlib); without a window manager that publishes these
/// properties the snapshot holds the screen size only.
///
/// While a snapshot is read, X errors of this process's Xlib connections are ignored (the error
/// handler is process-wide); Qt talks to the server through its own xcb connection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Screen.h"

namespace tessel::platform {

/// Clients read from the top of the stacking order; the rest are not looked at.
inline constexpr std::size_t kMaxDesktopWindows = 1000;

struct DesktopWindow {
    std::uint64_t id = 0;
    int pid = 0;              ///< _NET_WM_PID; 0 when the client does not say
    ScreenRect rect;          ///< the client area, in root coordinates
    bool visible = false;     ///< mapped and viewable
    bool minimised = false;   ///< _NET_WM_STATE_HIDDEN
    bool topmost = false;     ///< _NET_WM_STATE_ABOVE
    bool fullScreen = false;  ///< _NET_WM_STATE_FULLSCREEN
    bool desktop = false;     ///< _NET_WM_WINDOW_TYPE_DESKTOP: the window that draws the desktop
    bool operator==(const DesktopWindow&) const = default;
};

struct DesktopSnapshot {
    int screenWidth = 0;
    int screenHeight = 0;
    /// The active window; nothing when no window is active or the window manager does not say.
    std::optional<DesktopWindow> active;
    /// The clients, topmost first (at most kMaxDesktopWindows).
    std::vector<DesktopWindow> windows;
};

/// The desktop of `displayName` (empty: $DISPLAY); nothing without a display.
std::optional<DesktopSnapshot> ReadDesktopSnapshot(const std::string& displayName = {});

}  // namespace tessel::platform
