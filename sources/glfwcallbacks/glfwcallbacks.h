#pragma once
// GLFW callbacks of the desktop window. The window's user pointer is its owner (the
// execution driver); the owner installs what a callback asks of it.
struct GLFWwindow;

namespace GlfwCallbacks {

struct WindowOwnerHandlers {
    // Closes the owner's open project and sends the window to the background.
    void (*closeToBackground)(void* owner) = nullptr;
};

void SetWindowOwnerHandlers(const WindowOwnerHandlers& handlers);

}  // namespace GlfwCallbacks

// Logs "GLFW Error: %d, %s".
void GLFWErrorCallback(int code, const char* description);
// Close callbacks: both cancel the close. The first hands the window to the background;
// the second would re-parent it into the host's window, which needs Win32: here it only
// keeps the window open.
void CloseToBackgroundCallback(GLFWwindow* window);
void ChildWindowAttachCallback(GLFWwindow* window);
