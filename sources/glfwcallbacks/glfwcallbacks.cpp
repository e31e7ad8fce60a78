#include "glfwcallbacks/glfwcallbacks.h"

#include <GLFW/glfw3.h>

#include <atomic>

#include "kzframework/kzassert.h"

namespace GlfwCallbacks {

namespace {
std::atomic<void (*)(void*)> s_closeToBackground{nullptr};
}

void SetWindowOwnerHandlers(const WindowOwnerHandlers& handlers) { s_closeToBackground.store(handlers.closeToBackground); }

}  // namespace GlfwCallbacks

void GLFWErrorCallback(int code, const char* description) {
    Print(LogError, "GLFW Error: %d, %s", code, description ? description : "");
}

void CloseToBackgroundCallback(GLFWwindow* window) {
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    auto handler = GlfwCallbacks::s_closeToBackground.load();
    if (handler) handler(glfwGetWindowUserPointer(window));
}

void ChildWindowAttachCallback(GLFWwindow* window) {
    Print(LogInfo, "Child window: there is no host window to attach to; the window stays open");
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}
