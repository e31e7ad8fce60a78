// The start-up splash as an X window: override-redirect (no frame, no window-manager
// placement), a 32-bit ARGB visual when the server has one, and the picture as the window's
// background pixmap, so the server repaints it with no event loop of ours.
#include "platform/x11module/x11splash.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/x11module/x11display.h"

namespace {

// Holds everything one splash owns, from QvX11OpenSplash until QvX11CloseSplash. The display
// connection belongs to this splash alone and is closed with it. Callers see the struct only as an
// opaque handle.
struct Splash {
    Display* display = nullptr;
    Window window = 0;
    Pixmap pixmap = 0;
    Colormap colormap = 0;
};

}  // namespace

// Returns 0 only when no display opens, and then leaves the four outputs untouched. Otherwise they
// first get the whole screen, and the work area replaces that only if every check below passes.
int QvX11WorkArea(int* x, int* y, int* width, int* height) {
    Display* display = QvX11::OpenDisplay();
    if (!display) return 0;
    const int screen = DefaultScreen(display);
    *x = 0;
    *y = 0;
    *width = DisplayWidth(display, screen);
    *height = DisplayHeight(display, screen);
    // The window manager's work area of the first desktop, when it publishes one.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    // Must start as null: XGetWindowProperty is skipped when the atom does not exist, and the
    // XFree test below still reads this.
    unsigned char* data = nullptr;
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
    // Offset and length count 32-bit units, so this reads the first desktop only. With four
    // desktops the property has 16 values: count becomes 4 and after becomes 48 bytes.
    if (workArea != None &&
        XGetWindowProperty(display, RootWindow(display, screen), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
        // Xlib returns format 32 data as an array of C long, even where long has 64 bits. Reading
        // it as 32-bit integers would mix up the values there.
        const long* values = reinterpret_cast<const long*>(data);
        if (values[2] > 0 && values[3] > 0) {
            *x = static_cast<int>(values[0]);
            *y = static_cast<int>(values[1]);
            *width = static_cast<int>(values[2]);
            *height = static_cast<int>(values[3]);
        }
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return 1;
}

// The caller's pixels are copied, so they may be freed after the return. A non-null why must have
// room for 256 bytes. A null result means failure; any other goes to QvX11CloseSplash once.
void* QvX11OpenSplash(int x, int y, int width, int height, const unsigned char* pixels, int stride, char* why) {
    auto fail = [why](const char* text) -> void* {
        if (why) std::snprintf(why, 256, "%s", text);
        return nullptr;
    };
    // The stride is in bytes and may include padding: a width of 100 needs at least 400, and 416
    // is accepted too.
    if (width <= 0 || height <= 0 || !pixels || stride < width * 4) return fail("no picture");
    Display* display = QvX11::OpenDisplay();
    if (!display) return fail("no X display can be opened");
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XVisualInfo info{};
    const bool argb = XMatchVisualInfo(display, screen, 32, TrueColor, &info) != 0;
    Visual* visual = argb ? info.visual : DefaultVisual(display, screen);
    const int depth = argb ? 32 : DefaultDepth(display, screen);

    auto* splash = new Splash;
    splash->display = display;
    // A visual that differs from the root's needs its own colormap, and a border pixel set
    // explicitly below. The inherited defaults would make XCreateWindow fail with BadMatch.
    splash->colormap = XCreateColormap(display, root, visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = splash->colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    splash->window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                   depth, InputOutput, visual,
                                   CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    XClassHint hint;
    hint.res_name = const_cast<char*>("SplashWindow");
    hint.res_class = const_cast<char*>("SplashWindow");
    XSetClassHint(display, splash->window, &hint);
    // The process that owns the window, as window managers and tools look it up.
    const long pid = static_cast<long>(getpid());
    // Format 32 data is passed as C long, which is why the pid was widened first.
    XChangeProperty(display, splash->window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);

    // Xlib frees the image's data with the image: it gets a copy in the server's pixel layout,
    // which on every little-endian TrueColor visual is the blue-green-red-alpha of the rows.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    char* copy = static_cast<char*>(std::malloc(rowBytes * static_cast<size_t>(height)));
    if (!copy) {
        XDestroyWindow(display, splash->window);
        XFreeColormap(display, splash->colormap);
        XCloseDisplay(display);
        delete splash;
        return fail("out of memory");
    }
    // Packs the rows tightly. With width 100 and stride 416, row 2 is copied from byte 832 to byte
    // 800.
    for (int row = 0; row < height; ++row)
        std::memcpy(copy + rowBytes * static_cast<size_t>(row), pixels + static_cast<size_t>(stride) * row, rowBytes);
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, copy,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    // The pixmap needs the window's depth to serve as its background, and the image's depth for
    // XPutImage.
    splash->pixmap = XCreatePixmap(display, splash->window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                   static_cast<unsigned>(depth));
    GC gc = XCreateGC(display, splash->pixmap, 0, nullptr);
    if (image) {
        XPutImage(display, splash->pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XDestroyImage(image);
    } else {
        std::free(copy);
    }
    XFreeGC(display, gc);
    // Set before mapping, because the server paints the background when the window appears. A
    // later change would not show until the window is cleared.
    XSetWindowBackgroundPixmap(display, splash->window, splash->pixmap);
    XMapRaised(display, splash->window);
    // With no event loop to flush the requests, this sends them and waits until the server has
    // handled them.
    XSync(display, False);
    return splash;
}

// Accepts null. The server objects go first and the connection last, since every call before
// XCloseDisplay needs it.
void QvX11CloseSplash(void* handle) {
    auto* splash = static_cast<Splash*>(handle);
    if (!splash) return;
    XUnmapWindow(splash->display, splash->window);
    XDestroyWindow(splash->display, splash->window);
    XFreePixmap(splash->display, splash->pixmap);
    XFreeColormap(splash->display, splash->colormap);
    XSync(splash->display, False);
    XCloseDisplay(splash->display);
    delete splash;
}
