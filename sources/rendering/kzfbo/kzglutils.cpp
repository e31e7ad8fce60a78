/*
 * Answers questions about the current OpenGL context: which extensions it has, which errors are
 * pending and how much video memory it reports. The extension names are read once into a set that
 * the extension checks share, and QueryVideoMemory uses those checks to decide which vendor query
 * it may issue. A separate helper colours terminal output and needs no context.
 */
#include "rendering/kzfbo/kzglutils.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "kzframework/kzassert.h"

namespace {

// The set is filled on the first call and kept for the whole process, so a context must be current
// by then; later contexts are answered from the same set. Initialisation of a local static is
// thread-safe, so concurrent first callers wait for one fill.
const std::set<std::string>& Extensions() {
    static const std::set<std::string> s_extensions = [] {
        std::set<std::string> extensions;
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        Print(LogInfo, "Available OpenGL extensions:");
        for (GLint i = 0; i < count; ++i) {
            const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            // glGetStringi returns null on an error, and building a std::string from null is
            // undefined.
            if (!name) continue;
            extensions.insert(name);
            Print(LogInfo, "\t- %s", name);
        }
        return extensions;
    }();
    return s_extensions;
}

// GLX answers only when the context was made through GLX (GLFW's default on X11).
bool QueryMesaRendererMemory(int& megabytes) {
    Display* display = glXGetCurrentDisplay();
    // The display is tested before DefaultScreen, which dereferences it. The extension test then
    // has to precede the query, because epoxy cannot resolve a function that no provider offers.
    if (!display || !glXGetCurrentContext()) return false;
    if (!epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_query_renderer")) return false;
    unsigned int value = 0;
    if (!glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_VIDEO_MEMORY_MESA, &value) || value == 0) return false;
    // This query already answers in megabytes, unlike the two kilobyte figures in
    // QueryVideoMemory. The output is written on success only.
    megabytes = static_cast<int>(value);
    return true;
}

}  // namespace

bool CheckExtension(const char* name) {
    if (!name) return false;
    return Extensions().count(name) != 0;
}

// Looks for the extension name alone; the context version plays no part.
bool HasGeometryShaders() { return CheckExtension("GL_ARB_geometry_shader4"); }

bool HasShader4() { return CheckExtension("GL_EXT_gpu_shader4"); }

bool HasSPIRV() { return HasSPIRVIn(Extensions()); }

bool HasSPIRVIn(const std::set<std::string>& extensions) {
    return extensions.count("GL_ARB_gl_spirv") != 0 && extensions.count("GL_ARB_spirv_extensions") != 0;
}

const char* GLErrorName(unsigned code) {
    switch (code) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_CONTEXT_LOST: return "GL_CONTEXT_LOST";
        default: return "Unknown error";
    }
}

// glGetError hands out one recorded error per call, hence the loop. Errors left by earlier code
// are reported too, so to test one particular call, drain the queue before it.
bool CheckGLError(bool print) {
    bool any = false;
    // A lost context keeps answering GL_CONTEXT_LOST; the bound keeps the loop finite.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        any = true;
        if (print) Print(LogGraphics, "%s", GLErrorName(error));
        if (error == GL_CONTEXT_LOST) break;
    }
    return any;
}

void SetConsoleColor(int attribute, int high) {
    if (!isatty(STDOUT_FILENO)) return;
    const int value = high * 256 + attribute;
    // Windows console attribute bits: 1 blue, 2 green, 4 red, 8 intensity (foreground),
    // the same four bits shifted by 4 for the background.
    static const int k_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int foreground = value & 0x0F;
    const int background = (value >> 4) & 0x0F;
    std::printf("\033[0;%d;%dm", (foreground & 8 ? 90 : 30) + k_ansi[foreground & 7],
                (background & 8 ? 100 : 40) + k_ansi[background & 7]);
    std::fflush(stdout);
}

namespace KZ {

VideoMemory QueryVideoMemory() {
    VideoMemory result;
    // Four entries because the ATI query writes four integers; the first one is used.
    GLint kilobytes[4] = {0, 0, 0, 0};
    if (CheckExtension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, kilobytes);
        // Kilobytes become megabytes by integer division: 8388608 gives 8192. A zero answer falls
        // through to the next source.
        if (kilobytes[0] > 0) return {kilobytes[0] / 1024, VideoMemorySource::NvidiaInfo};
    }
    if (CheckExtension("GL_ATI_meminfo")) {
        // Free texture memory is the only figure this extension gives.
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kilobytes);
        if (kilobytes[0] > 0) return {kilobytes[0] / 1024, VideoMemorySource::AtiInfo};
    }
    int megabytes = 0;
    if (QueryMesaRendererMemory(megabytes)) return {megabytes, VideoMemorySource::MesaRenderer};
    static std::once_flag s_reported;
    std::call_once(s_reported, [] {
        Print(LogWarning, "The driver reports no video memory, assuming %d MB", k_fallbackVideoMemoryMB);
    });
    // The source keeps its default, Fallback, so callers can tell this assumed figure from a
    // measured one.
    result.megabytes = k_fallbackVideoMemoryMB;
    return result;
}

}  // namespace KZ
