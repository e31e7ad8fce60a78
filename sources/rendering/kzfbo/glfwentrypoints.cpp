// The GLFW functions the engine calls, forwarded to GLFW opened when the first window is set up.
// GLFW and the X11 client libraries it needs stay out of the start of programs that open no
// window (conversions, the command line). Without the library glfwInit fails, so the engine
// reports that it has no display; the other calls do nothing and answer zero or null.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string_view>
#include <vector>
#endif

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

// From GLFW's native access (glfw3native.h needs the XRandR headers): the X11 window id.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace {

Platform::LazyLibrary& Glfw() {
    static Platform::LazyLibrary s_library(QV_GLFW_SONAME);
    return s_library;
}

template <class Function>
Function* Entry(const char* name) {
    std::string why;
    void* address = Glfw().Symbol(name, &why);
    if (!address) Print(LogError, "Windows cannot be opened: %s", why.c_str());
    return reinterpret_cast<Function*>(address);
}

// Sizes read into two out-parameters (either may be null): zero without the library.
template <class Function, class Object>
void ReadPair(Function* real, Object* object, int* first, int* second) {
    if (real) return real(object, first, second);
    if (first) *first = 0;
    if (second) *second = 0;
}

#if defined(__SANITIZE_ADDRESS__)
// Mesa's GL drivers keep a few blocks of their first context and first draw in their own
// globals and are unloaded when the display closes, without freeing them; the leak check at
// exit would then find them behind an unknown module that no suppression can name. In a
// sanitizer build the drivers loaded by now stay mapped to the end, so the check sees what they
// still hold and reports only what nothing holds.
void KeepGlDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so")) static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

}  // namespace

extern "C" {

int glfwInit(void) { QV_FORWARD(glfwInit, GLFW_FALSE); }
void glfwTerminate(void) {
    // Nothing to end in a library that was never opened.
    if (!Glfw().IsLoaded()) return;
    QV_FORWARD_VOID(glfwTerminate);
}
GLFWerrorfun glfwSetErrorCallback(GLFWerrorfun callback) { QV_FORWARD(glfwSetErrorCallback, nullptr, callback); }
double glfwGetTime(void) { QV_FORWARD(glfwGetTime, 0.0); }
void glfwPollEvents(void) { QV_FORWARD_VOID(glfwPollEvents); }
void glfwWaitEventsTimeout(double timeout) { QV_FORWARD_VOID(glfwWaitEventsTimeout, timeout); }
void glfwPostEmptyEvent(void) { QV_FORWARD_VOID(glfwPostEmptyEvent); }

void glfwDefaultWindowHints(void) { QV_FORWARD_VOID(glfwDefaultWindowHints); }
void glfwWindowHint(int hint, int value) { QV_FORWARD_VOID(glfwWindowHint, hint, value); }
GLFWwindow* glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor, GLFWwindow* share) {
#if defined(__SANITIZE_ADDRESS__)
    static auto* const real = Entry<decltype(glfwCreateWindow)>("glfwCreateWindow");
    GLFWwindow* window = real ? real(width, height, title, monitor, share) : nullptr;
    if (window) KeepGlDriversLoaded();
    return window;
#else
    QV_FORWARD(glfwCreateWindow, nullptr, width, height, title, monitor, share);
#endif
}
void glfwDestroyWindow(GLFWwindow* window) { QV_FORWARD_VOID(glfwDestroyWindow, window); }
void glfwShowWindow(GLFWwindow* window) { QV_FORWARD_VOID(glfwShowWindow, window); }
void glfwHideWindow(GLFWwindow* window) { QV_FORWARD_VOID(glfwHideWindow, window); }
void glfwFocusWindow(GLFWwindow* window) { QV_FORWARD_VOID(glfwFocusWindow, window); }
int glfwWindowShouldClose(GLFWwindow* window) { QV_FORWARD(glfwWindowShouldClose, GLFW_TRUE, window); }
void glfwSetWindowShouldClose(GLFWwindow* window, int value) { QV_FORWARD_VOID(glfwSetWindowShouldClose, window, value); }
void glfwSetWindowSize(GLFWwindow* window, int width, int height) {
    QV_FORWARD_VOID(glfwSetWindowSize, window, width, height);
}
void glfwGetWindowSize(GLFWwindow* window, int* width, int* height) {
    static auto* const real = Entry<decltype(glfwGetWindowSize)>("glfwGetWindowSize");
    ReadPair(real, window, width, height);
}
void glfwGetFramebufferSize(GLFWwindow* window, int* width, int* height) {
    static auto* const real = Entry<decltype(glfwGetFramebufferSize)>("glfwGetFramebufferSize");
    ReadPair(real, window, width, height);
}
int glfwGetWindowAttrib(GLFWwindow* window, int attribute) { QV_FORWARD(glfwGetWindowAttrib, 0, window, attribute); }
void glfwSetWindowUserPointer(GLFWwindow* window, void* pointer) {
    QV_FORWARD_VOID(glfwSetWindowUserPointer, window, pointer);
}
void* glfwGetWindowUserPointer(GLFWwindow* window) { QV_FORWARD(glfwGetWindowUserPointer, nullptr, window); }
unsigned long glfwGetX11Window(GLFWwindow* window) { QV_FORWARD(glfwGetX11Window, 0ul, window); }

void glfwMakeContextCurrent(GLFWwindow* window) { QV_FORWARD_VOID(glfwMakeContextCurrent, window); }
GLFWwindow* glfwGetCurrentContext(void) { QV_FORWARD(glfwGetCurrentContext, nullptr); }
void glfwSwapBuffers(GLFWwindow* window) { QV_FORWARD_VOID(glfwSwapBuffers, window); }
void glfwSwapInterval(int interval) { QV_FORWARD_VOID(glfwSwapInterval, interval); }

GLFWmonitor* glfwGetPrimaryMonitor(void) { QV_FORWARD(glfwGetPrimaryMonitor, nullptr); }
const GLFWvidmode* glfwGetVideoMode(GLFWmonitor* monitor) { QV_FORWARD(glfwGetVideoMode, nullptr, monitor); }
void glfwGetMonitorPhysicalSize(GLFWmonitor* monitor, int* width, int* height) {
    static auto* const real = Entry<decltype(glfwGetMonitorPhysicalSize)>("glfwGetMonitorPhysicalSize");
    ReadPair(real, monitor, width, height);
}

GLFWwindowrefreshfun glfwSetWindowRefreshCallback(GLFWwindow* window, GLFWwindowrefreshfun callback) {
    QV_FORWARD(glfwSetWindowRefreshCallback, nullptr, window, callback);
}
GLFWcharfun glfwSetCharCallback(GLFWwindow* window, GLFWcharfun callback) {
    QV_FORWARD(glfwSetCharCallback, nullptr, window, callback);
}
GLFWcursorposfun glfwSetCursorPosCallback(GLFWwindow* window, GLFWcursorposfun callback) {
    QV_FORWARD(glfwSetCursorPosCallback, nullptr, window, callback);
}
GLFWkeyfun glfwSetKeyCallback(GLFWwindow* window, GLFWkeyfun callback) {
    QV_FORWARD(glfwSetKeyCallback, nullptr, window, callback);
}
GLFWmousebuttonfun glfwSetMouseButtonCallback(GLFWwindow* window, GLFWmousebuttonfun callback) {
    QV_FORWARD(glfwSetMouseButtonCallback, nullptr, window, callback);
}
GLFWscrollfun glfwSetScrollCallback(GLFWwindow* window, GLFWscrollfun callback) {
    QV_FORWARD(glfwSetScrollCallback, nullptr, window, callback);
}
GLFWwindowclosefun glfwSetWindowCloseCallback(GLFWwindow* window, GLFWwindowclosefun callback) {
    QV_FORWARD(glfwSetWindowCloseCallback, nullptr, window, callback);
}
GLFWwindowiconifyfun glfwSetWindowIconifyCallback(GLFWwindow* window, GLFWwindowiconifyfun callback) {
    QV_FORWARD(glfwSetWindowIconifyCallback, nullptr, window, callback);
}

}  // extern "C"
