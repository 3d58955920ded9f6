#pragma once
/// The primary screen: its size and its work area (the screen less panels and docks), in pixels.
///
/// Read from the X server named by $DISPLAY (or `displayName`): the default screen's size, and the
/// work area from the root window's _NET_WORKAREA property (the first desktop's rectangle) when a
/// window manager publishes it, else the whole screen. Nothing when no display can be opened (no
/// DISPLAY, Wayland without XWayland, a build without Xlib): callers never get a made-up size.
#include <optional>
#include <string>

namespace tessel::platform {

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenInfo {
    int width = 0;
    int height = 0;
    ScreenRect workArea;
};

/// True when a graphical session is there to open windows on: the X server of $DISPLAY answers,
/// $WAYLAND_DISPLAY is set, or $QT_QPA_PLATFORM names a platform (offscreen runs count: they
/// were asked for).
bool DisplayAvailable();

/// True when a compositing manager draws translucent windows on the X display named by $DISPLAY
/// (it owns the _NET_WM_CM_S<screen> selection). Without one, a translucent window's alpha is lost.
bool CompositingAvailable();

/// The primary screen of `displayName` (empty: $DISPLAY); nothing without a display.
std::optional<ScreenInfo> PrimaryScreen(const std::string& displayName = {});

}  // namespace tessel::platform
