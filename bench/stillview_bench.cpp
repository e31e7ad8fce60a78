// Frames of the engine's window (what `qvistor view PROJECT` runs) while nothing moves, on a
// dense 256^3 16-bit project (soft blobs over a noisy background: every block holds data),
// against the same window's empty room in the same run: wall ms and CPU ms (every thread of
// the process, the software rasteriser's included) per frame, each frame finished on the GPU.
// Also the frame that casts the volume anew (the view nudged by a hair each frame, drawn at
// full size): what every still frame cost when the volume was drawn every frame.
// Run under xvfb-run; arguments: the side (default 256), the window width and height
// (default 1200 800), the frames (default 100); with QVISTOR_KEEP_PROJECT set the project is
// left in /tmp for a look with `qvistor view`.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/qvistor/viewproject.h"
#include "application/core/core.h"
#include "denseblobs.h"
#include "application/core/executiondriver.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
}

void Quiet(const char*, va_list) {}

struct Figures {
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double p99Ms = 0.0;
};

// `frames` frames, each run and finished; `between` runs before each outside the time.
template <typename Between>
Figures RunFrames(ExecutionDriver& driver, int frames, Between between) {
    std::vector<double> each;
    double cpu = 0.0;
    glFinish();
    for (int i = 0; i < frames; ++i) {
        between();
        const double cpuStart = CpuMs();
        const Clock::time_point start = Clock::now();
        driver.Update();
        glFinish();
        each.push_back(Ms(start));
        cpu += CpuMs() - cpuStart;
    }
    Figures f;
    for (double ms : each) f.wallMs += ms / frames;
    f.cpuMs = cpu / frames;
    std::sort(each.begin(), each.end());
    f.p99Ms = each[std::min(each.size() - 1, size_t(std::ceil(0.99 * double(each.size()))) - 1)];
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 256;
    const int width = argc > 3 ? std::atoi(argv[2]) : 1200, height = argc > 3 ? std::atoi(argv[3]) : 800;
    const int frames = argc > 4 ? std::max(1, std::atoi(argv[4])) : 100;
    const std::string folder = "/tmp/qvistor-stillview-bench-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The engine's library and settings go in the bench's folder, not the user's.
    setenv("QVISTOR_HOME", (folder + "/home").c_str(), 1);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(folder, "dense").ValueOr(ProjectIO::Project(nullptr));
        ConversionDriver conversion(false);
        conversion.SetInput(DataProvider(std::make_shared<DenseBlobs>(side)));
        conversion.SetOutput(project);
        (void)conversion.Start();
        if (!conversion.GetOutcome().IsOk()) {
            std::fprintf(stderr, "stillview_bench: conversion failed: %s\n", conversion.GetOutcome().GetMessage().c_str());
            return 1;
        }
    }
    const std::string path = (std::filesystem::path(folder) / "dense").string();
    LoggingFunc = Quiet;
    ExecutionDriver driver;
    if (driver.Initialize(false) != 0) {
        std::fprintf(stderr, "stillview_bench: the engine could not start (a display is needed: xvfb-run)\n");
        return 1;
    }
    driver.BringForeground();
    glfwSetWindowSize(driver.GetWindow(), width, height);
    for (int i = 0; i < 10; ++i) driver.Update();
    qvApplication* app = driver.GetApp();
    Core* core = app->GetCorePointer();
    const Figures empty = RunFrames(driver, frames, [] {});

    // Opened, framed, streamed and given its first window as `qvistor view PROJECT` does.
    const Clock::time_point open = Clock::now();
    KZ::Status ready = QvApp::OpenProjectForView(driver, path);
    if (ready.IsOk()) ready = QvApp::StreamProject(driver);
    if (!ready.IsOk()) {
        std::fprintf(stderr, "stillview_bench: %s did not open and stream: %s\n", path.c_str(),
                     ready.GetMessage().c_str());
        return 1;
    }
    const double streamMs = Ms(open);
    VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
    OctreeDriver& octree = project->GetOctreeDriver();
    // The still view settles at full size before it is timed.
    for (int i = 0; i < 3; ++i) driver.Update();
    const int64_t castsBefore = octree.GetCastDrawCount(), reusedBefore = octree.GetReusedDrawCount();
    const int64_t unreadBefore = octree.GetUnreadDepthCount();
    const Figures still = RunFrames(driver, frames, [] {});
    const int64_t casts = octree.GetCastDrawCount() - castsBefore, reused = octree.GetReusedDrawCount() - reusedBefore;
    const int64_t unread = octree.GetUnreadDepthCount() - unreadBefore;
    // Where a still frame's time goes: the same frames with the volume pass's stages finished.
    double marks[3] = {0.0, 0.0, 0.0};
    double markedMs = 0.0;
    const int marked = std::max(3, frames / 5);
    if (std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) {
        Clock::time_point stageStart;
        renderer->SetStageMark([&](int stage) {
            glFinish();
            if (stage >= 0 && stage < 3) marks[stage] += Ms(stageStart) / marked;
            stageStart = Clock::now();
        });
        markedMs = RunFrames(driver, marked, [&] { stageStart = Clock::now(); }).wallMs;
        renderer->SetStageMark(nullptr);
    }

    // Every frame cast anew at full size: the viewer moves by a hair each frame.
    const double savedTarget = octree.GetInteractiveResolution().GetTargetFrameMs();
    octree.GetInteractiveResolution().SetTargetFrameMs(0.0);
    KZ::VRWorldTransform* world = core->GetVRWorldTransform();
    const glm::vec3 offset = world->GetOffset();
    const int castFrames = std::max(3, frames / 20);
    int nudges = 0;
    const int64_t castsBeforeNudging = octree.GetCastDrawCount();
    const Figures cast = RunFrames(driver, castFrames, [&] {
        world->SetOffset(offset + glm::vec3(nudges++ % 2 == 0 ? 1e-4f : 0.0f, 0.0f, 0.0f));
    });
    const int64_t nudgedCasts = octree.GetCastDrawCount() - castsBeforeNudging;
    world->SetOffset(offset);
    octree.GetInteractiveResolution().SetTargetFrameMs(savedTarget);
    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(driver.GetWindow(), &fbWidth, &fbHeight);
    (void)app->CloseOpenedProject();
    if (std::getenv("QVISTOR_KEEP_PROJECT"))
        std::printf("project kept: %s\n", path.c_str());
    else
        std::filesystem::remove_all(folder);

    std::printf("%d^3 16-bit dense project (%d blobs over noise, every block holds data), window %d x %d, streamed in "
                "%.0f ms\n",
                side, DenseBlobs::k_blobCount, fbWidth, fbHeight, streamMs);
    std::printf("%-40s %10s %10s %10s\n", "per frame", "wall ms", "p99 ms", "CPU ms");
    std::printf("%-40s %10.1f %10.1f %10.1f\n", "empty room (reference)", empty.wallMs, empty.p99Ms, empty.cpuMs);
    std::printf("%-40s %10.1f %10.1f %10.1f\n", "dense project, still view", still.wallMs, still.p99Ms, still.cpuMs);
    std::printf("%-40s %10.1f %10.1f %10.1f  (%lld of %d frames cast)\n", "dense project, volume cast every frame",
                cast.wallMs, cast.p99Ms, cast.cpuMs, (long long)nudgedCasts, castFrames);
    std::printf("per still frame, each stage finished (%d frames, %.1f ms each): depth conversion and "
                "comparison %.1f ms, the pass's end %.1f ms, composite %.1f ms\n",
                marked, markedMs, marks[0], marks[1], marks[2]);
    std::printf("still view / empty room: wall %.2fx, CPU %.2fx (goal at most 1.2x); %lld of %d still frames cast "
                "the volume, %lld composited the kept picture (%lld of them without reading the scene's depth, "
                "its key unchanged)\n",
                still.wallMs / empty.wallMs, still.cpuMs / std::max(empty.cpuMs, 1e-9), (long long)casts, frames,
                (long long)reused, (long long)unread);
    BenchConditions::PrintLoad();
    return 0;
}
