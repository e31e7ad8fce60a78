#pragma once
// Small OpenGL utilities: extension queries, the error check, the video-memory figure.
// They need a current OpenGL context; the header carries no GL types.
#include <set>
#include <string>

// Whether the current context offers the extension. The first call lists and logs
// every extension once per process.
bool CheckExtension(const char* name);
bool HasGeometryShaders();
bool HasShader4();
// Both SPIR-V extensions must be present.
bool HasSPIRV();
// The same decision over a given set, for callers that hold their own list.
bool HasSPIRVIn(const std::set<std::string>& extensions);

// Reads every pending GL error; with print set logs each with the "GL: " prefix.
// Returns whether any error was pending.
bool CheckGLError(bool print);
// The name logged for a glGetError code ("Unknown error" for codes OpenGL does not define).
const char* GLErrorName(unsigned code);

// Sets the text attribute of the console output: high * 256 + attribute (Windows
// console colours mapped to ANSI escapes; nothing when standard output is no terminal).
void SetConsoleColor(int attribute, int high);

namespace KZ {

enum class VideoMemorySource { NvidiaInfo, AtiInfo, MesaRenderer, Fallback };

struct VideoMemory {
    int megabytes = 0;
    VideoMemorySource source = VideoMemorySource::Fallback;
};

// Used when no driver query answers (llvmpipe answers only through GLX_MESA_query_renderer).
constexpr int k_fallbackVideoMemoryMB = 1024;

// The graphics memory of the current context in MB, from the first query that answers:
// GL_NVX_gpu_memory_info, GL_ATI_meminfo, GLX_MESA_query_renderer, else the fallback.
VideoMemory QueryVideoMemory();

}  // namespace KZ
