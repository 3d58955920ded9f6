/*
 * Opens its own Xlib connection for each call and interns the EWMH atom names without creating
 * any. It reads the active window and the stacking list from the root window and turns each client
 * into a DesktopWindow through ReadWindow. ReadList is the single property reader: it yields
 * 32-bit items only when the property has the requested type, so absent, mistyped or vanished
 * properties all come back empty. X errors are ignored for the whole read, and the connection
 * closes when the snapshot is returned.
 */
#include "platform/ActiveWindow.h"

#include "base/Log.h"

#if defined(TESSEL_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#endif

namespace tessel::platform {

#if defined(TESSEL_HAVE_X11)

namespace {

// A client may be destroyed between listing and reading it; Xlib's default handler would end the
// process for that BadWindow.
int IgnoreXError(Display*, XErrorEvent*) {
    // Xlib ignores this return value; failed requests show up instead in the status that
    // ReadWindow and ReadList check.
    return 0;
}

// Installs the ignoring handler for its lifetime and restores the previous one; being
// non-copyable, it restores exactly once.
class ScopedIgnoreXErrors {
public:
    ScopedIgnoreXErrors() : m_previous(::XSetErrorHandler(&IgnoreXError)) {}
    ~ScopedIgnoreXErrors() { ::XSetErrorHandler(m_previous); }
    ScopedIgnoreXErrors(const ScopedIgnoreXErrors&) = delete;
    ScopedIgnoreXErrors& operator=(const ScopedIgnoreXErrors&) = delete;

private:
    XErrorHandler m_previous;
};

// Lets unique_ptr close the connection on every return of ReadDesktopSnapshot.
struct DisplayCloser {
    void operator()(Display* display) const { ::XCloseDisplay(display); }
};

struct Atoms {
    Atom activeWindow = None;
    Atom clientListStacking = None;
    Atom state = None;
    Atom stateHidden = None;
    Atom stateAbove = None;
    Atom stateFullScreen = None;
    Atom windowType = None;
    Atom windowTypeDesktop = None;
    Atom pid = None;
};

// Atoms that do not exist yet were never set on any window; None never matches a listed value.
Atom ExistingAtom(Display* display, const char* name) {
    // With only_if_exists set to True, an unknown name yields None instead of creating the atom.
    return ::XInternAtom(display, name, True);
}

// The 32-bit items of a property (Xlib hands them over as longs), at most `maxItems`.
std::vector<unsigned long> ReadList(Display* display, Window window, Atom property, Atom type, long maxItems) {
    std::vector<unsigned long> items;
    if (property == None) return items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = ::XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType, &format,
                                            &count, &remaining, &data);
    // A property of another type or format gives an empty list, but any buffer Xlib allocated is
    // still freed below.
    if (status == Success && actualType == type && format == 32 && data) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) ::XFree(data);
    return items;
}

bool Contains(const std::vector<unsigned long>& list, Atom atom) {
    return atom != None && std::find(list.begin(), list.end(), atom) != list.end();
}

std::optional<DesktopWindow> ReadWindow(Display* display, Window root, Window id, const Atoms& atoms) {
    XWindowAttributes attributes{};
    if (!::XGetWindowAttributes(display, id, &attributes)) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = None;
    // The attributes' position is relative to the parent, which under a reparenting window manager
    // is the frame, so the origin is translated into root coordinates instead.
    if (!::XTranslateCoordinates(display, id, root, 0, 0, &x, &y, &child)) return std::nullopt;
    DesktopWindow window;
    window.id = id;
    window.rect = {x, y, attributes.width, attributes.height};
    window.visible = attributes.map_state == IsViewable;
    const auto states = ReadList(display, id, atoms.state, XA_ATOM, 64);
    window.minimised = Contains(states, atoms.stateHidden);
    window.topmost = Contains(states, atoms.stateAbove);
    window.fullScreen = Contains(states, atoms.stateFullScreen);
    window.desktop = Contains(ReadList(display, id, atoms.windowType, XA_ATOM, 64), atoms.windowTypeDesktop);
    const auto pid = ReadList(display, id, atoms.pid, XA_CARDINAL, 1);
    // Values that do not fit an int leave pid at 0, as if the client did not say.
    if (!pid.empty() && pid.front() <= 0x7fffffffUL) window.pid = static_cast<int>(pid.front());
    return window;
}

}  // namespace

std::optional<DesktopSnapshot> ReadDesktopSnapshot(const std::string& displayName) {
    std::unique_ptr<Display, DisplayCloser> display(
        ::XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (!display) {
        TESSEL_TRACE("platform", "no X display to ask for the active window");
        return std::nullopt;
    }
    Display* const x = display.get();
    // Declared after display, so it is destroyed first and the previous handler is back before
    // XCloseDisplay runs.
    const ScopedIgnoreXErrors ignoreErrors;
    const int screen = DefaultScreen(x);
    const Window root = RootWindow(x, screen);

    DesktopSnapshot snapshot;
    snapshot.screenWidth = DisplayWidth(x, screen);
    snapshot.screenHeight = DisplayHeight(x, screen);

    Atoms atoms;
    atoms.activeWindow = ExistingAtom(x, "_NET_ACTIVE_WINDOW");
    atoms.clientListStacking = ExistingAtom(x, "_NET_CLIENT_LIST_STACKING");
    atoms.state = ExistingAtom(x, "_NET_WM_STATE");
    atoms.stateHidden = ExistingAtom(x, "_NET_WM_STATE_HIDDEN");
    atoms.stateAbove = ExistingAtom(x, "_NET_WM_STATE_ABOVE");
    atoms.stateFullScreen = ExistingAtom(x, "_NET_WM_STATE_FULLSCREEN");
    atoms.windowType = ExistingAtom(x, "_NET_WM_WINDOW_TYPE");
    atoms.windowTypeDesktop = ExistingAtom(x, "_NET_WM_WINDOW_TYPE_DESKTOP");
    atoms.pid = ExistingAtom(x, "_NET_WM_PID");

    const auto active = ReadList(x, root, atoms.activeWindow, XA_WINDOW, 1);
    // A root property that names None leaves active empty.
    if (!active.empty() && active.front() != None) snapshot.active = ReadWindow(x, root, active.front(), atoms);

    // The stacking list runs bottom to top; the top of it is what covers the screen.
    const auto clients = ReadList(x, root, atoms.clientListStacking, XA_WINDOW, 0x100000);
    // Walks from the end so windows fills topmost first. Clients that could not be read are
    // skipped and do not count toward kMaxDesktopWindows.
    for (auto it = clients.rbegin(); it != clients.rend() && snapshot.windows.size() < kMaxDesktopWindows; ++it) {
        if (auto window = ReadWindow(x, root, *it, atoms)) snapshot.windows.push_back(*window);
    }
    TESSEL_TRACE("platform", "desktop " << snapshot.screenWidth << "x" << snapshot.screenHeight << ", "
                                        << snapshot.windows.size() << " clients, active "
                                        << (snapshot.active ? snapshot.active->id : 0));
    return snapshot;
}

#else

std::optional<DesktopSnapshot> ReadDesktopSnapshot(const std::string&) {
    TESSEL_TRACE("platform", "built without Xlib: no active window");
    return std::nullopt;
}

#endif

}  // namespace tessel::platform
