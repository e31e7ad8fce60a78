#pragma once
// The entry of the X11 module libqvistor-x11.so: the window-system services GLFW does not
// offer (a system-wide hot key, re-parenting a window, a per-window data slot). Opened with
// the first window, so programs without one never map Xlib.
#define QV_X11_ENTRY "QvX11Entry"

extern "C" {

struct QvX11Table {
    // A connection of its own that grabs key `keysym` with `modifiers` (Xlib masks) on the
    // root window, whichever window has the focus. Null with the reason in `why` (256 bytes).
    void* (*openHotKey)(unsigned long keysym, unsigned modifiers, char* why);
    // 1 for each new press of the hot key since the last call (auto-repeat gives none), 0
    // when none is waiting; never blocks.
    int (*pollHotKey)(void* hotKey);
    void (*closeHotKey)(void* hotKey);
    // The window's data slot (a window id); 0 when empty. Set 0 to clear it.
    unsigned long (*getUserData)(unsigned long window);
    int (*setUserData)(unsigned long window, unsigned long value);
    // The window's current parent (the root when it is top level); 0 on failure.
    unsigned long (*getParent)(unsigned long window);
    // Makes `parent` the window's parent and places it at (0, 0) with the parent's outer size
    // (0 as parent: the root, keeping the window's size). 0 when either window is gone.
    int (*reparent)(unsigned long window, unsigned long parent);
    // The screen's root window; 0 without a display.
    unsigned long (*root)(void);
    // Asks the window manager for (or out of) the full-screen state; on, it also places the
    // window at (0, 0) with the primary screen's size. 0 when the window is gone.
    int (*fillScreen)(unsigned long window, int fullscreen);
    // The work area of the primary screen (the window manager's, else the whole screen).
    // 0 without a display.
    int (*workArea)(int* x, int* y, int* width, int* height);
    // An undecorated window at (x, y) showing `pixels`: rows of width 32-bit premultiplied
    // blue-green-red-alpha pixels, `stride` bytes apart, with per-pixel transparency where the
    // server offers a 32-bit visual. The server keeps the picture; no event loop is needed.
    // Null with the reason in `why` (256 bytes).
    void* (*openSplash)(int x, int y, int width, int height, const unsigned char* pixels, int stride, char* why);
    void (*closeSplash)(void* splash);
    // A top-level window's place on the screen: its top-left corner in root coordinates and
    // its size. 0 when the window is gone.
    int (*getPlace)(unsigned long window, int* x, int* y, int* width, int* height);
    int (*setPlace)(unsigned long window, int x, int y, int width, int height);
};

__attribute__((visibility("default"))) const QvX11Table* QvX11Entry(void);
}
