#pragma once
// A GLFW window with an OpenGL 4.5 context. GLFW types stay out of this header.
#include <memory>
#include <string>

struct GLFWwindow;

namespace KZ {

struct GLWindowSettings {
    int width = 64;
    int height = 64;
    std::string title = "Qvistor";
    bool visible = false;
    bool decorated = false;
};

class GLWindow {
public:
    // Null (with a log line) when GLFW or the context cannot be created. A size below 1
    // is raised to 1: GLFW refuses zero-size windows with an error of its own.
    static std::unique_ptr<GLWindow> Create(const GLWindowSettings& settings);
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    void MakeCurrent();
    void SwapBuffers();
    // Clamps to at least 1 x 1, as Create does.
    void SetSize(int width, int height);
    void GetSize(int& width, int& height) const;
    void GetFramebufferSize(int& width, int& height) const;

    int GetMajorVersion() const { return m_major; }
    int GetMinorVersion() const { return m_minor; }
    bool IsCoreProfile() const { return m_core; }
    GLFWwindow* GetHandle() const { return m_window; }

private:
    GLWindow() = default;

    GLFWwindow* m_window = nullptr;
    int m_major = 0;
    int m_minor = 0;
    bool m_core = false;
};

}  // namespace KZ
