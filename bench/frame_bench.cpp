// One frame of the engine with no project (sky and room in the desktop view) at 1280 x 720:
// milliseconds per frame (median and 99th percentile) and heap allocations per frame after
// warm-up, beside a bare frame (clear and swap) in the same window as the reference.
// Run under xvfb-run from the build's bench folder (the resource archive is ../data.kz).
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "allocationcounter.h"
#include "configsettings/configmanager.h"
#include "application/core/executiondriver.h"
#include "benchconditions.h"

namespace {

struct Figures {
    double p50 = 0.0;
    double p99 = 0.0;
    double allocationsPerFrame = 0.0;
};

template <class Frame>
Figures Measure(int warmup, int frames, Frame frame) {
    for (int i = 0; i < warmup; ++i) frame();
    std::vector<double> ms;
    ms.reserve(frames);
    const uint64_t before = BenchAllocations::Count();
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        glFinish();  // the frame's drawing is done, not only queued
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const uint64_t after = BenchAllocations::Count();
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    Figures figures;
    figures.p50 = sorted[sorted.size() / 2];
    figures.p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    // The timing vector was reserved: what was allocated, the frames allocated.
    figures.allocationsPerFrame = static_cast<double>(after - before) / frames;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const int warmup = 60;
    if (!std::getenv("QVISTOR_HOME")) {
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "qvistor-frame-bench";
        std::filesystem::create_directories(home);
        setenv("QVISTOR_HOME", home.c_str(), 1);
    }
    ExecutionDriver driver;
    if (driver.Initialize(false) != 0) {
        fprintf(stderr, "the engine did not start: run under xvfb-run from the build's bench folder\n");
        return 1;
    }
    GLFWwindow* window = driver.GetWindow();
    driver.BringForeground();
    glfwSetWindowSize(window, 1280, 720);
    for (int i = 0; i < 10; ++i) driver.Update();
    const KZ::ScreenBufferSizes& sizes = driver.GetApp()->GetScreenViewportSize();
    const GLubyte* renderer = glGetString(GL_RENDERER);
    printf("frame_bench: no project, %d x %d, %s, %d frames after %d warm-up frames\n", sizes.m_framebufferWidth,
           sizes.m_framebufferHeight, renderer ? reinterpret_cast<const char*>(renderer) : "?", frames, warmup);

    const Figures bare = Measure(warmup, frames, [&] {
        glfwPollEvents();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, sizes.m_framebufferWidth, sizes.m_framebufferHeight);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glfwSwapBuffers(window);
    });
    printf("%-34s %9s %9s %12s\n", "frame", "p50_ms", "p99_ms", "allocs/frame");
    printf("%-34s %9.3f %9.3f %12.2f\n", "reference: clear + swap", bare.p50, bare.p99, bare.allocationsPerFrame);
    for (const bool msaa : {true, false}) {
        ConfigManager::SetBoolVariable("MSAA", msaa);
        const Figures engine = Measure(warmup, frames, [&] { driver.Update(); });
        printf("%-34s %9.3f %9.3f %12.2f   ratio p50 %.1fx\n",
               msaa ? "engine frame (MSAA, the default)" : "engine frame (no MSAA)", engine.p50, engine.p99,
               engine.allocationsPerFrame, bare.p50 > 0 ? engine.p50 / bare.p50 : 0.0);
    }
    ConfigManager::LoadConfig();
    BenchConditions::Print(frames, "frames, ours and the reference in turns");
    return 0;
}
