#pragma once
// Move-only owners of one OpenGL object name each. Only the factories below make them, so
// every object the engine creates is counted while it lives and deleted when its owner goes:
// tests read the counts after tearing a scene down to find objects nobody deletes.
// The header stays free of GL headers: names and enums are plain 32-bit integers.
#include <cstdint>
#include <string>
#include <utility>

namespace KZ {

enum class GLObjectKind : int { Texture, Buffer, Program, Shader, VertexArray, Framebuffer, Count };

template <GLObjectKind Kind>
class GLHandle;

// Makes and deletes names; the handles' only way to a GL name.
class GLObjectFactory {
public:
    template <GLObjectKind Kind>
    static GLHandle<Kind> Adopt(uint32_t name) {
        return GLHandle<Kind>(name);
    }
    static void Delete(GLObjectKind kind, uint32_t name);
};

template <GLObjectKind Kind>
class GLHandle {
public:
    GLHandle() = default;
    ~GLHandle() { Reset(); }
    GLHandle(GLHandle&& other) noexcept : m_name(std::exchange(other.m_name, 0u)) {}
    GLHandle& operator=(GLHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_name = std::exchange(other.m_name, 0u);
        }
        return *this;
    }
    GLHandle(const GLHandle&) = delete;
    GLHandle& operator=(const GLHandle&) = delete;

    // 0 when empty, as GL's own "no object".
    uint32_t Get() const { return m_name; }
    explicit operator bool() const { return m_name != 0; }

    // Deletes the object (only while a context is current: without one it went with its context).
    void Reset() {
        if (m_name != 0) GLObjectFactory::Delete(Kind, std::exchange(m_name, 0u));
    }

private:
    friend class GLObjectFactory;
    explicit GLHandle(uint32_t name) : m_name(name) {}

    uint32_t m_name = 0;
};

using GLTexture = GLHandle<GLObjectKind::Texture>;
using GLBuffer = GLHandle<GLObjectKind::Buffer>;
using GLProgram = GLHandle<GLObjectKind::Program>;
using GLShader = GLHandle<GLObjectKind::Shader>;
using GLVertexArray = GLHandle<GLObjectKind::VertexArray>;
using GLFramebuffer = GLHandle<GLObjectKind::Framebuffer>;

// Each needs a current context. A shader's stage is GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, ...
GLTexture CreateGLTexture();
GLBuffer CreateGLBuffer();
GLProgram CreateGLProgram();
GLShader CreateGLShader(uint32_t stage);
GLVertexArray CreateGLVertexArray();
GLFramebuffer CreateGLFramebuffer();

// Objects of one kind (or of all kinds) made by the factories and not yet deleted.
int64_t LiveGLObjects(GLObjectKind kind);
int64_t LiveGLObjects();
// "2 textures, 1 buffer" for the kinds with live objects; empty when there are none.
std::string DescribeLiveGLObjects();

}  // namespace KZ
