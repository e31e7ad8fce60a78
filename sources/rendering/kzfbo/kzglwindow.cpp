/*
 * Opens GLFW windows with an OpenGL context and ties the library's lifetime to theirs. Create
 * takes a reference on GLFW, tries two context profiles and leaves the new context current on the
 * calling thread; the destructor undoes this and drops the reference. The count of references is
 * shared by all windows and guarded by a mutex.
 */
#include "rendering/kzfbo/kzglwindow.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <mutex>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {

std::mutex s_glfwMutex;
// Changed only under s_glfwMutex. Each successful AcquireGlfw must be matched by one ReleaseGlfw,
// or GLFW ends too early or never.
int s_windowCount = 0;

void ReportGlfwError(int code, const char* description) {
    Print(LogError, "GLFW error %d: %s", code, description ? description : "");
}

// GLFW is started with the first window and ended with the last one.
bool AcquireGlfw() {
    std::lock_guard<std::mutex> lock(s_glfwMutex);
    if (s_windowCount == 0) {
        // Set before glfwInit, which GLFW permits, so that failures during initialisation are
        // logged as well.
        glfwSetErrorCallback(ReportGlfwError);
        if (!glfwInit()) {
            Print(LogError, "GLFW could not be initialised (no display?)");
            // The count is still 0 here, so a failed start needs no release and the next attempt
            // tries glfwInit again.
            return false;
        }
    }
    ++s_windowCount;
    return true;
}

void ReleaseGlfw() {
    std::lock_guard<std::mutex> lock(s_glfwMutex);
    if (--s_windowCount == 0) glfwTerminate();
}

// Raises each side separately, so 0 x 200 becomes 1 x 200. There is no upper limit.
bool ClampSize(int& width, int& height) {
    if (width >= 1 && height >= 1) return true;
    QVWARN("Window size %d x %d is not allowed, using at least 1 x 1", width, height);
    width = std::max(width, 1);
    height = std::max(height, 1);
    return false;
}

void SetCommonHints(const GLWindowSettings& settings) {
    // Hints persist between window creations, so resetting them keeps settings from an earlier
    // window or profile attempt out of this one.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_SRGB_CAPABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, settings.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, settings.decorated ? GLFW_TRUE : GLFW_FALSE);
}

}  // namespace

std::unique_ptr<GLWindow> GLWindow::Create(const GLWindowSettings& settings) {
    int width = settings.width;
    int height = settings.height;
    ClampSize(width, height);
    if (!AcquireGlfw()) return nullptr;

    // The compatibility profile first: older drawing code relies on it; a driver that
    // offers 4.5 only as a core profile still gets a context.
    GLFWwindow* window = nullptr;
    for (const int profile : {GLFW_OPENGL_COMPAT_PROFILE, GLFW_OPENGL_CORE_PROFILE}) {
        SetCommonHints(settings);
        glfwWindowHint(GLFW_OPENGL_PROFILE, profile);
        if (profile == GLFW_OPENGL_CORE_PROFILE) glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        // A failed attempt is logged through the error callback, so an error line for the
        // compatibility profile can precede a successful core context.
        window = glfwCreateWindow(width, height, settings.title.c_str(), nullptr, nullptr);
        if (window) break;
    }
    if (!window) {
        Print(LogError, "No OpenGL 4.5 context could be created");
        // Gives back the reference taken above, since no GLWindow exists to do it in its
        // destructor.
        ReleaseGlfw();
        return nullptr;
    }

    // The constructor is private, which rules out std::make_unique. Once m_window is set, the
    // destructor takes over both the window and the GLFW reference.
    std::unique_ptr<GLWindow> result(new GLWindow());
    result->m_window = window;
    glfwMakeContextCurrent(window);
    // The hints ask for a minimum, so the driver may give a newer version; the actual values are
    // read back from the window.
    result->m_major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    result->m_minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
    result->m_core = glfwGetWindowAttrib(window, GLFW_OPENGL_PROFILE) == GLFW_OPENGL_CORE_PROFILE;
    Print(LogInfo, "OpenGL %d.%d %s profile: %s, %s", result->m_major, result->m_minor,
          result->m_core ? "core" : "compatibility", reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
          reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return result;
}

GLWindow::~GLWindow() {
    if (!m_window) return;
    // Detached first so the calling thread is not left with a destroyed context. The window must
    // go before ReleaseGlfw, which may end GLFW altogether.
    if (glfwGetCurrentContext() == m_window) glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(m_window);
    ReleaseGlfw();
}

void GLWindow::MakeCurrent() { glfwMakeContextCurrent(m_window); }

void GLWindow::SwapBuffers() { glfwSwapBuffers(m_window); }

void GLWindow::SetSize(int width, int height) {
    ClampSize(width, height);
    glfwSetWindowSize(m_window, width, height);
}

void GLWindow::GetSize(int& width, int& height) const { glfwGetWindowSize(m_window, &width, &height); }

// Measured in pixels, the unit glViewport expects, while GetSize reports screen coordinates; the
// two differ on scaled displays.
void GLWindow::GetFramebufferSize(int& width, int& height) const {
    glfwGetFramebufferSize(m_window, &width, &height);
}

}  // namespace KZ
