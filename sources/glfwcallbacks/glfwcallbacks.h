#pragma once
// GLFW callbacks of the desktop window. The window's user pointer is its owner (the
// execution driver); the owner installs what a callback asks of it.
#include <cstdint>

struct GLFWwindow;
namespace KZ {
namespace BasicEvents {
struct OnCharEvent;
struct OnKeyEvent;
struct OnMouseButtonEvent;
struct OnMouseMoveEvent;
struct OnScrollEvent;
}  // namespace BasicEvents
}  // namespace KZ

namespace GlfwCallbacks {

struct WindowOwnerHandlers {
    // Closes the owner's open project and sends the window to the background.
    void (*closeToBackground)(void* owner) = nullptr;
    // The input of the window, already in the application's codes. Any may stay null.
    void (*key)(void* owner, const KZ::BasicEvents::OnKeyEvent& event) = nullptr;
    void (*character)(void* owner, const KZ::BasicEvents::OnCharEvent& event) = nullptr;
    void (*mouseButton)(void* owner, const KZ::BasicEvents::OnMouseButtonEvent& event) = nullptr;
    void (*mouseMove)(void* owner, const KZ::BasicEvents::OnMouseMoveEvent& event) = nullptr;
    void (*scroll)(void* owner, const KZ::BasicEvents::OnScrollEvent& event) = nullptr;
    void (*iconify)(void* owner, bool iconified) = nullptr;
    void (*hotKey)(void* owner, int id) = nullptr;
};

void SetWindowOwnerHandlers(const WindowOwnerHandlers& handlers);

// The hot key that opens the profiler (Alt+P).
constexpr int k_profilerHotKey = 100;
// GLFW's "API unavailable": no suitable OpenGL; the user is told rendering is off.
constexpr int k_apiUnavailable = 0x10006;
constexpr const char* k_noRenderingText =
    "Qvistor rendering is not supported by your graphics drivers. Make sure your drivers are up-to-date and that "
    "you are using a compatible GPU.\n\nYou may still create and manage projects, but rendering and VR will be "
    "disabled.";

// The application's key code of a GLFW key; -1 for keys the application does not receive.
int32_t KeyCode(int glfwKey);
// GLFW release, press and repeat as the application's 2, 1 and 4; 0 for anything else.
int32_t KeyAction(int glfwAction);
// Left 0, right 1, middle 2, any other button -1.
int32_t MouseButtonCode(int glfwButton);
// Press 1, release 2, anything else -1.
int32_t MouseButtonAction(int glfwAction);

}  // namespace GlfwCallbacks

// Logs "GLFW Error: %d, %s"; for "API unavailable" also tells the user, without waiting for
// the box to be closed.
void GLFWErrorCallback(int code, const char* description);
// Close callbacks: both cancel the close. The first hands the window to the background; the
// second re-docks a detached child window into the host window stored in its data slot
// (without one it only keeps the window open).
void CloseToBackgroundCallback(GLFWwindow* window);
void ChildWindowAttachCallback(GLFWwindow* window);
// Input callbacks: each turns the GLFW event into the application's record and hands it to
// the handler the window's owner installed.
void GLFWMouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
void GLFWCursorPosCallback(GLFWwindow* window, double x, double y);
void GLFWScrollCallback(GLFWwindow* window, double xOffset, double yOffset);
// A key without a name (GLFW_KEY_UNKNOWN: a key the layout gives no symbol GLFW knows, such
// as X keycode 100 on a PC keyboard) is no key of the engine's and is dropped.
void GLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
// A press of the system-wide hot key `id` (polled from the X server), for the window's owner.
void DeliverHotKey(GLFWwindow* window, int id);
void GLFWCharCallback(GLFWwindow* window, unsigned int codepoint);
void GLFWIconifyCallback(GLFWwindow* window, int iconified);
