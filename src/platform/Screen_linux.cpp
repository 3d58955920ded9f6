/*
 * Answers questions about the graphical session through Xlib when built with it. Each function
 * opens its own connection to the X server and closes it before returning, so no display state is
 * kept between calls. PrimaryScreen starts from the whole default screen as the work area and
 * replaces it only with a _NET_WORKAREA rectangle that passes its bounds check. Without Xlib, both
 * CompositingAvailable and PrimaryScreen report nothing.
 */
#include "platform/Screen.h"

#include <cstdlib>
#include <string>

#include "base/Log.h"

#if defined(TESSEL_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace tessel::platform {

bool DisplayAvailable() {
    // A Wayland socket name or an explicit Qt platform counts without opening any X connection.
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    const char* x11 = std::getenv("DISPLAY");
    if (!x11 || !*x11) return false;
#if defined(TESSEL_HAVE_X11)
    // A DISPLAY whose server is gone (a closed ssh forwarding, a stopped Xvfb) is no display.
    Display* display = ::XOpenDisplay(nullptr);
    if (!display) return false;
    ::XCloseDisplay(display);
#endif
    // Without Xlib, a non-empty DISPLAY is taken at its word.
    return true;
}

#if defined(TESSEL_HAVE_X11)

bool CompositingAvailable() {
    Display* display = ::XOpenDisplay(nullptr);
    if (!display) return false;
    // The selection name carries the screen number, e.g. "_NET_WM_CM_S0" on screen 0.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom atom = ::XInternAtom(display, selection.c_str(), False);
    const bool owned = ::XGetSelectionOwner(display, atom) != None;
    ::XCloseDisplay(display);
    return owned;
}

std::optional<ScreenInfo> PrimaryScreen(const std::string& displayName) {
    Display* display = ::XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) {
        TESSEL_TRACE("platform", "no X display to ask for the screen size");
        return std::nullopt;
    }
    const int screen = DefaultScreen(display);
    ScreenInfo info;
    info.width = DisplayWidth(display, screen);
    info.height = DisplayHeight(display, screen);
    info.workArea = {0, 0, info.width, info.height};

    // With only_if_exists set to True, the result is None when no client ever created the atom,
    // and then no window can carry that property.
    const Atom workAreaAtom = ::XInternAtom(display, "_NET_WORKAREA", True);
    if (workAreaAtom != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // Offset 0 and length 4, in 32-bit units, request only the first desktop's left, top,
        // width and height.
        const int status = ::XGetWindowProperty(display, RootWindow(display, screen), workAreaAtom, 0, 4, False,
                                                XA_CARDINAL, &type, &format, &count, &remaining, &data);
        if (status == Success && type == XA_CARDINAL && format == 32 && count >= 4 && data) {
            // Xlib hands 32-bit properties over as longs, whatever the size of long.
            const auto* values = reinterpret_cast<const long*>(data);
            const ScreenRect area{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                                  static_cast<int>(values[3])};
            // A rectangle that does not fit the screen is a window manager's mistake: keep the screen.
            if (area.left >= 0 && area.top >= 0 && area.width > 0 && area.height > 0 &&
                area.left + area.width <= info.width && area.top + area.height <= info.height) {
                // E.g. on a 1920×1080 screen the area {0, 32, 1920, 1048} fits, since 32 + 1048 =
                // 1080, and is kept.
                info.workArea = area;
            }
        }
        // The data is freed whenever Xlib returned any, including when the type or format did not
        // match.
        if (data) ::XFree(data);
    }
    ::XCloseDisplay(display);
    return info;
}

#else

bool CompositingAvailable() {
    return false;
}

std::optional<ScreenInfo> PrimaryScreen(const std::string&) {
    TESSEL_TRACE("platform", "built without Xlib: no screen size");
    return std::nullopt;
}

#endif

}  // namespace tessel::platform
