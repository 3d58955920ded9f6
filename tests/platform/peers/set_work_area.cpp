// Publishes _NET_WORKAREA on the root window of $DISPLAY, as a window manager does:
//   set_work_area LEFT TOP WIDTH HEIGHT
// Exits 77 when built without Xlib, 1 when the display cannot be opened.
#include <cstdlib>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    long area[4];
    for (int i = 0; i < 4; ++i) area[i] = std::atol(argv[i + 1]);
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
    XChangeProperty(display, DefaultRootWindow(display), workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(area), 4);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
#else
int main() {
    return 77;
}
#endif
