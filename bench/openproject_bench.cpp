// Opening a project in the running engine (run under xvfb-run, after scripts/run-example.sh):
//
// 1. Time from qvApplication::OpenProjectByPath to the first full-quality frame (every block
//    the view asks for has arrived and streaming is quiet), in the engine's desktop window.
// 2. ms per frame while the project is shown (whole frames of the application: update, draw,
//    swap, each finished on the GPU).
// In-run reference: the same project drawn by render-project's off-screen snapshot (the bare
// octree driver and volume renderer, no application): its time to a streamed picture and its
// ms per volume draw at the window's size.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void Quiet(const char*, va_list) {}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : QVISTOR_EXAMPLE_PROJECT;
    if (!ProjectIO::IsAProjectFile(path)) {
        std::fprintf(stderr, "openproject_bench: %s is not a project; run scripts/run-example.sh first or give a path\n",
                     path.c_str());
        return 2;
    }
    LoggingFunc = Quiet;
    // The engine's library and settings go in a folder of the bench's own, not the user's.
    setenv("QVISTOR_HOME", (std::filesystem::temp_directory_path() / "qvistor-openproject-bench-home").c_str(), 1);
    ExecutionDriver driver;
    if (driver.Initialize(false) != 0) {
        std::fprintf(stderr, "openproject_bench: the engine could not start (a display is needed: xvfb-run)\n");
        return 1;
    }
    driver.BringForeground();
    driver.Update();
    qvApplication* app = driver.GetApp();
    // The viewer's start: in front of the room's centre, looking along +y at the project.
    Core* core = app->GetCorePointer();
    core->GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    core->GetVRWorldTransform()->SetRotation(std::atan2(1.0f, 0.0f));
    core->GetVRWorldTransform()->SetOffset(glm::vec3(0.0f, -1.5f, 1.5f));
    std::fprintf(stderr, "engine started\n");

    const Clock::time_point open = Clock::now();
    if (!app->OpenProjectByPath(path)) {
        std::fprintf(stderr, "openproject_bench: %s did not open\n", path.c_str());
        return 1;
    }
    const double openCallMs = Ms(open);
    std::fprintf(stderr, "opened in %.1f ms\n", openCallMs);
    VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
    int frames = 0, quiet = 0;
    double firstFullMs = 0.0;
    while (Ms(open) < 120000.0) {
        driver.Update();
        ++frames;
        const bool streamed = project->GetOctreeDriver().GetCountOfMissingBlock() == 0 &&
                              project->GetOctreeDriver().GetRequests().empty();
        if (streamed && quiet == 0) firstFullMs = Ms(open);
        quiet = streamed ? quiet + 1 : 0;
        if (quiet >= 3) break;
    }
    if (quiet < 3) {
        std::fprintf(stderr, "openproject_bench: the project did not finish streaming in 120 s\n");
        return 1;
    }
    constexpr int k_timed = 50;
    // The reference's own draws stream every block its picture's pixel density asks for.
    constexpr int k_referenceTimed = 10;
    glFinish();
    const Clock::time_point shown = Clock::now();
    for (int i = 0; i < k_timed; ++i) {
        driver.Update();
        glFinish();
    }
    const double msPerFrame = Ms(shown) / k_timed;
    int width = 0, height = 0;
    glfwGetFramebufferSize(driver.GetWindow(), &width, &height);
    const int cached = int(project->GetOctreeDriver().GetCachedBlockCount());
    (void)app->CloseOpenedProject();
    std::printf("engine: %.1f ms from opening to the first full-quality frame (%d frames; OpenProjectByPath %.1f ms), "
                "%.2f ms per frame while shown, window %d x %d, %d blocks cached\n",
                firstFullMs, frames, openCallMs, msPerFrame, width, height, cached);
    std::fflush(stdout);

    // The reference: render-project's snapshot of the same project at the window's size.
    VolumeSnapshotOptions options;
    options.width = width;
    options.height = height;
    options.timedFrames = k_referenceTimed;
    VolumeSnapshot snapshot;
    std::string error;
    const Clock::time_point reference = Clock::now();
    ProjectIO::Project store;
    if (const KZ::Status opened = ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadOnly, store); !opened.IsOk())
        fprintf(stderr, "%s\n", opened.GetMessage().c_str());
    if (!RenderVolumeSnapshot(store, options, snapshot, error)) {
        std::fprintf(stderr, "openproject_bench: reference failed: %s\n", error.c_str());
        return 1;
    }
    const double referenceMs = Ms(reference) - snapshot.msPerFrame * k_referenceTimed;

    std::printf("project %s, window %d x %d, %d blocks cached\n", path.c_str(), width, height, cached);
    std::printf("%-44s %10s %14s %8s\n", "", "engine", "render-project", "ratio");
    std::printf("%-44s %10.1f %14.1f %8.2f\n", "ms from opening to the first full-quality frame", firstFullMs,
                referenceMs, firstFullMs / referenceMs);
    std::printf("%-44s %10.2f %14.2f %8.2f\n", "ms per frame while shown", msPerFrame, snapshot.msPerFrame,
                msPerFrame / snapshot.msPerFrame);
    std::printf("(OpenProjectByPath itself: %.1f ms; %d frames until the view was complete)\n", openCallMs, frames);
    BenchConditions::PrintLoad();
    return 0;
}
