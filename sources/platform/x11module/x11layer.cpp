// Xlib services of the engine's window: the system-wide hot key on a connection of its own,
// and re-parenting with a window property in place of a window's user-data slot.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>

#include "platform/x11entry.h"
#include "platform/x11module/x11display.h"
#include "platform/x11module/x11splash.h"

namespace {

// Xlib reports protocol errors to one process-wide handler; ours records the last one while a
// request of this module is checked, and the one before it is put back.
std::mutex s_errorMutex;
// Reset and read only while CheckedRequests holds s_errorMutex.
int s_lastError = 0;
// Returning lets the program go on; Xlib's default handler would end the process on a protocol
// error such as a window that is already gone.
int RecordError(Display*, XErrorEvent* event) {
    s_lastError = event->error_code;
    return 0;
}

// Brackets a group of requests: the constructor clears the error and installs RecordError, Finish
// tells the outcome, the destructor restores the former handler. The mutex is not recursive, so a
// thread must not nest two of these.
class CheckedRequests {
public:
    explicit CheckedRequests(Display* display) : m_display(display), m_lock(s_errorMutex) {
        s_lastError = 0;
        m_previous = XSetErrorHandler(RecordError);
    }
    // The lock is a member and is released after this body, so the handler is back in place before
    // another thread can install its own.
    ~CheckedRequests() { XSetErrorHandler(m_previous); }
    int Finish() {
        // Xlib buffers requests and errors arrive later; XSync waits until the server has handled
        // them all, so an error is known before the result is read.
        XSync(m_display, False);
        return s_lastError;
    }

private:
    Display* m_display;
    std::lock_guard<std::mutex> m_lock;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

struct HotKey {
    Display* display = nullptr;
    Window root = 0;
    KeyCode code = 0;
    unsigned modifiers = 0;
    // True between a reported press and its release, which lets PollHotKey drop the repeats.
    bool held = false;
};

// The lock keys change the modifier state; the grab holds with any of them on.
const unsigned k_lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

void* OpenHotKey(unsigned long keysym, unsigned modifiers, char* why) {
    auto fail = [why](const char* text) -> void* {
        if (why) std::snprintf(why, 256, "%s", text);
        return nullptr;
    };
    Display* display = QvX11::OpenDisplay();
    if (!display) return fail("no X display can be opened");
    auto* hotKey = new HotKey;
    hotKey->display = display;
    hotKey->root = DefaultRootWindow(display);
    hotKey->code = XKeysymToKeycode(display, KeySym(keysym));
    hotKey->modifiers = modifiers;
    // Keycode 0 means that no key of the current keyboard map gives this keysym. Grabbing it would
    // be wrong, as 0 is AnyKey to XGrabKey.
    if (hotKey->code == 0) {
        XCloseDisplay(display);
        delete hotKey;
        return fail("the key is not on this keyboard");
    }
    // Held keys then repeat as presses alone; a release ends the hold.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    int error = 0;
    {
        CheckedRequests checked(display);
        // A grab matches the modifier state exactly, so each lock combination needs its own. For
        // Alt (8) with LockMask 2 and Mod2Mask 16 the grabs are 8, 10, 24 and 26.
        for (unsigned variant : k_lockVariants)
            XGrabKey(display, hotKey->code, modifiers | variant, hotKey->root, False, GrabModeAsync, GrabModeAsync);
        error = checked.Finish();
    }
    // One refused variant fails the whole hot key; closing the connection also releases the
    // variants that were granted.
    if (error != 0) {
        XCloseDisplay(display);
        delete hotKey;
        return fail(error == BadAccess ? "another program holds the key" : "the X server refuses the grab");
    }
    return hotKey;
}

// Reads events until one new press is found and leaves the rest queued. For press, repeat, repeat,
// release, press, the first call gives 1, the second skips the repeats and gives 1 for the last
// press, the third gives 0.
int PollHotKey(void* handle) {
    auto* hotKey = static_cast<HotKey*>(handle);
    if (!hotKey) return 0;
    // XNextEvent blocks on an empty queue, so it is called only when XPending reports an event.
    while (XPending(hotKey->display) > 0) {
        XEvent event;
        XNextEvent(hotKey->display, &event);
        if (event.type == KeyRelease && event.xkey.keycode == hotKey->code) hotKey->held = false;
        if (event.type != KeyPress || event.xkey.keycode != hotKey->code) continue;
        if (hotKey->held) continue;
        hotKey->held = true;
        return 1;
    }
    return 0;
}

void CloseHotKey(void* handle) {
    auto* hotKey = static_cast<HotKey*>(handle);
    if (!hotKey) return;
    for (unsigned variant : k_lockVariants) XUngrabKey(hotKey->display, hotKey->code, hotKey->modifiers | variant, hotKey->root);
    XCloseDisplay(hotKey->display);
    delete hotKey;
}

// Short-lived connections for the window requests: they are rare (a close, a mode switch).
class Connection {
public:
    // Callers declare the Connection before CheckedRequests, so the previous error handler is
    // restored before the display closes. Get may give null, and Slot must not be called then.
    Connection() : m_display(QvX11::OpenDisplay()) {}
    ~Connection() {
        if (m_display) XCloseDisplay(m_display);
    }
    Display* Get() const { return m_display; }
    Atom Slot() const { return XInternAtom(m_display, "_QVISTOR_USER_DATA", False); }

private:
    Display* m_display;
};

unsigned long GetUserData(unsigned long window) {
    Connection connection;
    Display* display = connection.Get();
    if (!display || !window) return 0;
    CheckedRequests checked(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Asks for one 32-bit item and takes it only if it is a single window id. An absent property
    // has type None, so value stays 0.
    if (XGetWindowProperty(display, Window(window), connection.Slot(), 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return checked.Finish() == 0 ? value : 0;
}

int SetUserData(unsigned long window, unsigned long value) {
    Connection connection;
    Display* display = connection.Get();
    if (!display || !window) return 0;
    CheckedRequests checked(display);
    if (value == 0) {
        XDeleteProperty(display, Window(window), connection.Slot());
    } else {
        // Xlib expects format-32 data as longs here too, so the address of an unsigned long is
        // passed; the server keeps its low 32 bits.
        const unsigned long data = value;
        XChangeProperty(display, Window(window), connection.Slot(), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&data), 1);
    }
    return checked.Finish() == 0;
}

unsigned long GetParent(unsigned long window) {
    Connection connection;
    Display* display = connection.Get();
    if (!display || !window) return 0;
    CheckedRequests checked(display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const Status status = XQueryTree(display, Window(window), &root, &parent, &children, &count);
    // The child list comes along with the parent and is not needed, but it is the caller's to
    // free.
    if (children) XFree(children);
    return checked.Finish() == 0 && status ? parent : 0;
}

int Reparent(unsigned long window, unsigned long parent) {
    Connection connection;
    Display* display = connection.Get();
    if (!display || !window) return 0;
    CheckedRequests checked(display);
    // Parent 0 stands for the root window, which also skips the resize below.
    const Window target = parent ? Window(parent) : DefaultRootWindow(display);
    XWindowAttributes host{};
    if (!XGetWindowAttributes(display, target, &host)) {
        checked.Finish();
        return 0;
    }
    XReparentWindow(display, Window(window), target, 0, 0);
    // The outer size counts the border on both sides: a parent 800 wide with a border of 2 gives
    // 804.
    if (parent) XMoveResizeWindow(display, Window(window), 0, 0, unsigned(host.width + 2 * host.border_width),
                                  unsigned(host.height + 2 * host.border_width));
    return checked.Finish() == 0;
}

unsigned long Root() {
    Connection connection;
    Display* display = connection.Get();
    return display ? DefaultRootWindow(display) : 0;
}

int FillScreen(unsigned long window, int fullscreen) {
    Connection connection;
    Display* display = connection.Get();
    if (!display || !window) return 0;
    CheckedRequests checked(display);
    const Window root = DefaultRootWindow(display);
    // The window manager's full-screen state (EWMH); without a manager nobody reads it and the
    // placement below is all there is.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = fullscreen ? 1 : 0;  // add, remove
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;  // a normal application
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for state changes of other clients' windows.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    if (fullscreen) {
        const int screen = DefaultScreen(display);
        XMoveResizeWindow(display, Window(window), 0, 0, unsigned(DisplayWidth(display, screen)),
                          unsigned(DisplayHeight(display, screen)));
    }
    return checked.Finish() == 0;
}

int GetPlace(unsigned long window, int* x, int* y, int* width, int* height) {
    Connection connection;
    Display* display = connection.Get();
    if (!display || !window) return 0;
    CheckedRequests checked(display);
    XWindowAttributes attributes{};
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame; translating the window's own (0, 0) to the root gives the place on the screen.
    if (!XGetWindowAttributes(display, Window(window), &attributes) ||
        !XTranslateCoordinates(display, Window(window), DefaultRootWindow(display), 0, 0, x, y, &child))
        return 0;
    *width = attributes.width;
    *height = attributes.height;
    return checked.Finish() == 0;
}

int SetPlace(unsigned long window, int x, int y, int width, int height) {
    Connection connection;
    Display* display = connection.Get();
    // A size of 0 is an error in the X protocol, and a negative one would turn into a huge number
    // in the unsigned casts below.
    if (!display || !window || width <= 0 || height <= 0) return 0;
    CheckedRequests checked(display);
    XMoveResizeWindow(display, Window(window), x, y, unsigned(width), unsigned(height));
    return checked.Finish() == 0;
}

// The entries must follow the field order of QvX11Table. Some neighbours in role share a
// signature, such as GetUserData and GetParent or SetUserData and Reparent, so swapping them would
// still compile.
const QvX11Table s_table{OpenHotKey, PollHotKey, CloseHotKey, GetUserData, SetUserData, GetParent, Reparent,
                         Root, FillScreen, QvX11WorkArea, QvX11OpenSplash, QvX11CloseSplash,
                         GetPlace, SetPlace};

}  // namespace

// The table has static storage, so the caller may keep the pointer while the module stays loaded
// and must not free it.
extern "C" const QvX11Table* QvX11Entry(void) { return &s_table; }
