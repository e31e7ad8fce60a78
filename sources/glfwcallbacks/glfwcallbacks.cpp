#include "glfwcallbacks/glfwcallbacks.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "kzframework/kzassert.h"
#include "kzframework/kzbasicevents.h"
#include "platform/x11layer.h"

// From GLFW's native access (glfw3native.h needs the XRandR headers): the X11 window id.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace GlfwCallbacks {

namespace {
std::atomic<void (*)(void*)> s_closeToBackground{nullptr};
// The input handlers are installed before the first event is polled and read on the
// frame thread; the lock only guards a host that re-installs them from elsewhere.
std::mutex s_handlersMutex;
WindowOwnerHandlers s_handlers;

WindowOwnerHandlers Handlers() {
    std::lock_guard<std::mutex> lock(s_handlersMutex);
    return s_handlers;
}
}  // namespace

void SetWindowOwnerHandlers(const WindowOwnerHandlers& handlers) {
    s_closeToBackground.store(handlers.closeToBackground);
    std::lock_guard<std::mutex> lock(s_handlersMutex);
    s_handlers = handlers;
}

int32_t KeyCode(int glfwKey) {
    // Letters in the application's order W A S D Q E R T Y U I O P F G H J K L Z X C V B N M.
    static constexpr int k_letters[] = {GLFW_KEY_W, GLFW_KEY_A, GLFW_KEY_S, GLFW_KEY_D, GLFW_KEY_Q, GLFW_KEY_E,
                                        GLFW_KEY_R, GLFW_KEY_T, GLFW_KEY_Y, GLFW_KEY_U, GLFW_KEY_I, GLFW_KEY_O,
                                        GLFW_KEY_P, GLFW_KEY_F, GLFW_KEY_G, GLFW_KEY_H, GLFW_KEY_J, GLFW_KEY_K,
                                        GLFW_KEY_L, GLFW_KEY_Z, GLFW_KEY_X, GLFW_KEY_C, GLFW_KEY_V, GLFW_KEY_B,
                                        GLFW_KEY_N, GLFW_KEY_M};
    for (int i = 0; i < 26; ++i)
        if (k_letters[i] == glfwKey) return 3 + i;
    switch (glfwKey) {
        case GLFW_KEY_BACKSPACE: return 29;
        case GLFW_KEY_LEFT_SHIFT: return 30;
        case GLFW_KEY_SPACE: return 31;
        case GLFW_KEY_LEFT: return 32;
        case GLFW_KEY_RIGHT: return 33;
        case GLFW_KEY_UP: return 34;
        case GLFW_KEY_DOWN: return 35;
        case GLFW_KEY_LEFT_CONTROL: return 36;
        case GLFW_KEY_RIGHT_CONTROL: return 37;
        case GLFW_KEY_ESCAPE: return 38;
        case GLFW_KEY_COMMA: return 39;
        case GLFW_KEY_PERIOD: return 40;
        case GLFW_KEY_GRAVE_ACCENT: return 41;
        case GLFW_KEY_PAGE_UP: return 42;
        case GLFW_KEY_PAGE_DOWN: return 43;
        default: break;
    }
    if (glfwKey >= GLFW_KEY_F1 && glfwKey <= GLFW_KEY_F12) return 44 + (glfwKey - GLFW_KEY_F1);
    if (glfwKey >= GLFW_KEY_KP_1 && glfwKey <= GLFW_KEY_KP_9) return 56 + (glfwKey - GLFW_KEY_KP_1);
    return -1;
}

int32_t KeyAction(int glfwAction) {
    switch (glfwAction) {
        case GLFW_PRESS: return 1;
        case GLFW_RELEASE: return 2;
        case GLFW_REPEAT: return 4;
        default: return 0;
    }
}

int32_t MouseButtonCode(int glfwButton) {
    switch (glfwButton) {
        case GLFW_MOUSE_BUTTON_LEFT: return 0;
        case GLFW_MOUSE_BUTTON_RIGHT: return 1;
        case GLFW_MOUSE_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

int32_t MouseButtonAction(int glfwAction) {
    switch (glfwAction) {
        case GLFW_PRESS: return 1;
        case GLFW_RELEASE: return 2;
        default: return -1;
    }
}

}  // namespace GlfwCallbacks

using GlfwCallbacks::Handlers;

void GLFWErrorCallback(int code, const char* description) {
    Print(LogError, "GLFW Error: %d, %s", code, description ? description : "");
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    if (code != GlfwCallbacks::k_apiUnavailable) return;
    // The box is shown beside the start-up, not in its way: a host whose dialogs wait for the
    // user must not stall the engine (or the thread that made the failing call).
    std::thread([] { NotificationMessage("%s", GlfwCallbacks::k_noRenderingText); }).detach();
}

void CloseToBackgroundCallback(GLFWwindow* window) {
    if (!window) return;
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    auto handler = GlfwCallbacks::s_closeToBackground.load();
    if (handler) handler(glfwGetWindowUserPointer(window));
}

void ChildWindowAttachCallback(GLFWwindow* window) {
    if (!window) return;
    const unsigned long native = glfwGetX11Window(window);
    // The host's window, stored when the window was detached to go full screen. Without one
    // (or when the host is gone) the window stays where it is.
    const unsigned long host = native ? Platform::X11::GetWindowUserData(native) : 0;
    if (host && !Platform::X11::ReparentWindow(native, host))
        Print(LogWarning, "Child window: the host window 0x%lx is gone; the window stays where it is", host);
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void GLFWMouseButtonCallback(GLFWwindow* window, int button, int action, int) {
    if (!window) return;
    const auto handler = Handlers().mouseButton;
    if (!handler) return;
    KZ::BasicEvents::OnMouseButtonEvent event;
    event.button = GlfwCallbacks::MouseButtonCode(button);
    event.state = GlfwCallbacks::MouseButtonAction(action);
    handler(glfwGetWindowUserPointer(window), event);
}

void GLFWCursorPosCallback(GLFWwindow* window, double x, double y) {
    if (!window) return;
    const auto handler = Handlers().mouseMove;
    if (!handler) return;
    KZ::BasicEvents::OnMouseMoveEvent event;
    event.x = static_cast<float>(x);
    event.y = static_cast<float>(y);
    glfwGetWindowSize(window, &event.windowWidth, &event.windowHeight);
    handler(glfwGetWindowUserPointer(window), event);
}

void GLFWScrollCallback(GLFWwindow* window, double, double yOffset) {
    if (!window) return;
    const auto handler = Handlers().scroll;
    if (!handler) return;
    KZ::BasicEvents::OnScrollEvent event;
    event.amount = static_cast<float>(yOffset);
    event.kind = 1;
    handler(glfwGetWindowUserPointer(window), event);
}

void GLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (!window) return;
    const GlfwCallbacks::WindowOwnerHandlers handlers = Handlers();
    void* owner = glfwGetWindowUserPointer(window);
    if (key == GLFW_KEY_UNKNOWN) return;
    // Alt+P pressed in the window itself: the profiler's hot key. With the system-wide grab in
    // place the window never sees it; without one (another program holds Alt+P) this keeps it.
    if (key == GLFW_KEY_P && action == GLFW_PRESS && (mods & GLFW_MOD_ALT) != 0 && handlers.hotKey) {
        handlers.hotKey(owner, GlfwCallbacks::k_profilerHotKey);
        return;
    }
    const int32_t code = GlfwCallbacks::KeyCode(key);
    const int32_t state = GlfwCallbacks::KeyAction(action);
    if (code < 0 || state == 0 || !handlers.key) return;
    KZ::BasicEvents::OnKeyEvent event;
    event.key = code;
    event.platformKey = key;
    event.state = state;
    handlers.key(owner, event);
}

void DeliverHotKey(GLFWwindow* window, int id) {
    if (!window) return;
    const auto handler = Handlers().hotKey;
    if (handler) handler(glfwGetWindowUserPointer(window), id);
}

void GLFWCharCallback(GLFWwindow* window, unsigned int codepoint) {
    if (!window) return;
    const auto handler = Handlers().character;
    if (!handler) return;
    KZ::BasicEvents::OnCharEvent event;
    event.codepoint = codepoint;
    handler(glfwGetWindowUserPointer(window), event);
}

void GLFWIconifyCallback(GLFWwindow* window, int iconified) {
    if (!window) return;
    const auto handler = Handlers().iconify;
    if (handler) handler(glfwGetWindowUserPointer(window), iconified == GLFW_TRUE);
}
