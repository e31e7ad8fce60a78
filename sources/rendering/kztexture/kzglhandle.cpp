/*
 * Keeps one live count per kind of GL object, raised when a creator gets a name and lowered when a
 * handle gives it up. The Create functions make the name, count it and wrap it in a handle; the
 * handle's Reset comes back to Delete. The remaining functions only read the counts.
 */
#include "rendering/kztexture/kzglhandle.h"

#include <epoxy/gl.h>

#include <array>
#include <atomic>

#include "rendering/kztexture/kzglcontext.h"

namespace KZ {

namespace {

constexpr int k_kindCount = static_cast<int>(GLObjectKind::Count);
// Indexed by the enum's value, so the order must follow GLObjectKind. The report forms plurals by
// adding an "s".
constexpr std::array<const char*, k_kindCount> k_kindNames = {"texture", "buffer", "program", "shader",
                                                             "vertex array", "frame buffer"};

std::array<std::atomic<int64_t>, k_kindCount> s_live{};

std::atomic<int64_t>& Live(GLObjectKind kind) { return s_live[static_cast<size_t>(kind)]; }

// A name of 0 means GL made nothing (no context, out of memory): it is not counted.
template <GLObjectKind Kind>
GLHandle<Kind> Counted(GLuint name) {
    if (name != 0) ++Live(Kind);
    return GLObjectFactory::Adopt<Kind>(name);
}

// For the glGen family, which fills an array. Programs and shaders are returned by their glCreate
// calls and go to Counted directly.
template <GLObjectKind Kind>
GLHandle<Kind> Generate(void (*generate)(GLsizei, GLuint*)) {
    GLuint name = 0;
    generate(1, &name);
    return Counted<Kind>(name);
}

}  // namespace

void GLObjectFactory::Delete(GLObjectKind kind, uint32_t name) {
    // Lowered before the context check: an object that went with its context is no longer live
    // either. Reset never passes 0, which matches Counted's skipping of it.
    --Live(kind);
    if (!HasCurrentGLContext()) return;
    const GLuint names[1] = {name};
    switch (kind) {
        case GLObjectKind::Texture: glDeleteTextures(1, names); break;
        case GLObjectKind::Buffer: glDeleteBuffers(1, names); break;
        case GLObjectKind::Program: glDeleteProgram(name); break;
        case GLObjectKind::Shader: glDeleteShader(name); break;
        case GLObjectKind::VertexArray: glDeleteVertexArrays(1, names); break;
        case GLObjectKind::Framebuffer: glDeleteFramebuffers(1, names); break;
        case GLObjectKind::Count: break;
    }
}

GLTexture CreateGLTexture() { return Generate<GLObjectKind::Texture>(glGenTextures); }
GLBuffer CreateGLBuffer() { return Generate<GLObjectKind::Buffer>(glGenBuffers); }
GLVertexArray CreateGLVertexArray() { return Generate<GLObjectKind::VertexArray>(glGenVertexArrays); }
GLFramebuffer CreateGLFramebuffer() { return Generate<GLObjectKind::Framebuffer>(glGenFramebuffers); }
GLProgram CreateGLProgram() { return Counted<GLObjectKind::Program>(glCreateProgram()); }
GLShader CreateGLShader(uint32_t stage) { return Counted<GLObjectKind::Shader>(glCreateShader(stage)); }

int64_t LiveGLObjects(GLObjectKind kind) { return Live(kind).load(); }

int64_t LiveGLObjects() {
    int64_t total = 0;
    // The counts are read one after another, so the sum is exact only while no other thread
    // creates or deletes objects.
    for (const auto& count : s_live) total += count.load();
    return total;
}

std::string DescribeLiveGLObjects() {
    std::string text;
    for (int i = 0; i < k_kindCount; ++i) {
        const int64_t count = s_live[static_cast<size_t>(i)].load();
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + k_kindNames[static_cast<size_t>(i)] + (count == 1 ? "" : "s");
    }
    return text;
}

}  // namespace KZ
