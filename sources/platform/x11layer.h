#pragma once
// The X11 services of the engine's window that GLFW does not offer: a system-wide hot key,
// re-parenting a window and a per-window data slot (a window property). Xlib lives in a module
// opened on first use; without it (or without a display) every call fails harmlessly.
#include <string>

namespace Platform::X11 {

// Keysyms and modifier masks of Xlib, for callers without its headers.
constexpr unsigned long k_keysymP = 0x0070;
constexpr unsigned k_altMask = 1u << 3;  // Mod1

// A hot key grabbed on the root window for as long as the object lives.
class HotKey {
public:
    HotKey(unsigned long keysym, unsigned modifiers);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    bool IsActive() const { return m_handle != nullptr; }
    // Why the grab failed, when it did.
    const std::string& Why() const { return m_why; }
    // True once for each new press since the last call; never blocks.
    bool Poll();

private:
    void* m_handle = nullptr;
    std::string m_why;
};

unsigned long GetWindowUserData(unsigned long window);
bool SetWindowUserData(unsigned long window, unsigned long value);
// 0 on failure; the root window for a top-level window.
unsigned long GetWindowParent(unsigned long window);
// Re-parents the window at (0, 0) with the parent's outer size; parent 0 is the root.
bool ReparentWindow(unsigned long window, unsigned long parent);

// The screen's root window (the desktop); 0 without a display.
unsigned long GetRootWindow();
// Full screen on or off through the window manager; on, the window is also placed at (0, 0)
// with the primary screen's size (off leaves its place to WindowPlace).
bool FillScreen(unsigned long window, bool fullscreen);

// A top-level window's top-left corner on the screen and its size.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};
bool GetWindowPlace(unsigned long window, WindowPlace& place);
bool SetWindowPlace(unsigned long window, const WindowPlace& place);

// The primary screen's work area; false without a display.
bool GetWorkArea(int& x, int& y, int& width, int& height);
// An undecorated window showing 32-bit premultiplied blue-green-red-alpha rows until the
// object goes. IsOpen tells whether it could be made (Why tells why not).
class SplashWindow {
public:
    SplashWindow(int x, int y, int width, int height, const unsigned char* pixels, int stride);
    ~SplashWindow();
    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;
    bool IsOpen() const { return m_handle != nullptr; }
    const std::string& Why() const { return m_why; }

private:
    void* m_handle = nullptr;
    std::string m_why;
};

}  // namespace Platform::X11
