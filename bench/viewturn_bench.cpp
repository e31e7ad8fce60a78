// Frame times of the engine's window (what `qvistor view` shows) while the camera turns
// around a 256^3 project: a sphere phantom (mostly empty blocks) and a dense 16-bit volume
// (soft blobs over noise, every block holds data), each converted into a project, opened in the engine at
// 1280 x 720, streamed until the view is complete, then 90 frames with the world turned by
// 4 degrees each (update, draw, swap, each finished on the GPU). Prints p50 and p99 and the
// frames per second. In-run references: VTK's GPU ray caster turning around the same voxels
// (bench/volumedraw_reference.py, python3-vtk9) at the same size along the same sequence of
// eye positions, one VTK frame after each of ours, so that both see the same load; and
// render-project's off-screen volume draw of the same project (one still view).
// Run under xvfb-run; arguments: the side (default 256), the turning frames (default 90).
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "core.h"
#include "executiondriver.h"
#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/ireader.h"
#include "foundation/voxels/octreedriver/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/itransformation.h"
#include "foundation/voxels/octreedriver/volumesnapshot.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "denseblobs.h"
#include "spherephantom.h"
#include "vtkreference.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void Quiet(const char*, va_list) {}

double LoadAverage() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[i];
}

bool Convert(const std::string& folder, const std::string& name, std::shared_ptr<IReader> reader) {
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name);
    ConversionDriver conversion(false);
    conversion.SetInput(DataProvider(std::move(reader)));
    conversion.SetOutput(project);
    conversion.Start();
    if (conversion.HasFailed()) {
        std::fprintf(stderr, "viewturn_bench: conversion failed: %s\n", conversion.GetFailure().c_str());
        return false;
    }
    return true;
}

// Opens the project, streams it, turns the camera around it and prints the figures beside
// render-project's still draw of the same project.
// RAW: the voxels for the VTK reference (the dense volume); empty for the phantom, which the
// reference builds itself.
bool TurnAround(ExecutionDriver& driver, const std::string& path, const std::string& raw, const char* label, int side,
                int turns) {
    qvApplication* app = driver.GetApp();
    Core* core = app->GetCorePointer();
    core->GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    core->GetVRWorldTransform()->SetRotation(std::atan2(1.0f, 0.0f));
    core->GetVRWorldTransform()->SetOffset(glm::vec3(0.0f, -1.5f, 1.5f));
    if (!app->OpenProjectByPath(path)) {
        std::fprintf(stderr, "viewturn_bench: %s did not open\n", path.c_str());
        return false;
    }
    VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
    const Clock::time_point open = Clock::now();
    int quiet = 0;
    while (Ms(open) < 120000.0 && quiet < 3) {
        driver.Update();
        const bool streamed = project->GetOctreeDriver().GetCountOfMissingBlock() == 0 &&
                              project->GetOctreeDriver().GetRequests().empty();
        quiet = streamed ? quiet + 1 : 0;
    }
    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(driver.GetWindow(), &fbWidth, &fbHeight);
    OctreeDriver& octree = project->GetOctreeDriver();
    // The turn of a right-button drag: the camera orbits the project's centre, looking at it.
    KZ::Camera* camera = core->GetCamera();
    const glm::vec3 centre = project->GetTransformation()
                                 ? glm::vec3(project->GetTransformation()->GetModelMatrix() * glm::vec4(0, 0, 0, 1))
                                 : glm::vec3(0.0f);
    const glm::vec3 start = camera->GetPosition() - centre;
    const float radius = glm::length(glm::vec2(start.x, start.y));
    const float startAngle = std::atan2(start.y, start.x);
    auto place = [&](float angle) {
        camera->SetPosition(centre + glm::vec3(radius * std::cos(startAngle + angle), radius * std::sin(startAngle + angle),
                                               start.z));
        camera->SetTarget(centre);
    };
    const double targetMs = octree.GetInteractiveResolution().GetTargetFrameMs();
    // The reference sees the volume in its own coordinates (centred, side 1), as ours is
    // modelled: the eye, clipping planes and up direction of our camera taken there.
    const glm::mat4 model = project->GetTransformation() ? project->GetTransformation()->GetModelMatrix() : glm::mat4(1.0f);
    const glm::mat4 toModel = glm::inverse(model);
    const float scale = glm::length(glm::vec3(model[0]));
    auto modelEye = [&] { return glm::vec3(toModel * glm::vec4(camera->GetPosition(), 1.0f)); };
    VtkReference vtk;
    {
        ReferenceCamera view = ReferenceCamera::FromMatrices(camera->GetViewMatrix() * model, camera->GetProjectionMatrix());
        view.nearPlane /= scale;
        view.farPlane /= scale;
        view.eye = modelEye();
        view.up = glm::normalize(glm::vec3(toModel * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)));
        if (!vtk.Start(side, fbWidth, fbHeight, view, raw))
            std::fprintf(stderr, "viewturn_bench: VTK reference unavailable (python3-vtk9: scripts/bench-deps.sh)\n");
    }
    std::vector<double> vtkFrames;
    // Turning frames: first with every frame at full size (the still picture's cost), then
    // with the reduced size while turning; each followed by one still frame.
    // What one turning frame did, to tell what its time went to.
    struct FrameNote {
        double ms = 0.0;
        glm::ivec2 pass{0};
        int64_t uploads = 0;
        double uploadMs = 0.0;
        int64_t cachedBlocks = 0;
    };
    struct Turn {
        std::vector<double> frames;
        std::vector<FrameNote> notes;
        double stillMs = 0.0;
        glm::ivec2 stillPass{0};
        int reduced = 0;
        double passPixels = 0.0;
    };
    float angle = 0.0f;
    // With `paired`, VTK draws the same view after each of our frames (outside our time).
    auto turn = [&](double frameMs, bool paired) {
        Turn result;
        octree.GetInteractiveResolution().SetTargetFrameMs(frameMs);
        glFinish();
        for (int i = 1; i <= turns; ++i) {
            angle += glm::radians(4.0f);
            place(angle);
            const OctreeDriver::UploadStats before = octree.GetUploadStats();
            const Clock::time_point start = Clock::now();
            driver.Update();
            glFinish();
            result.frames.push_back(Ms(start));
            result.notes.push_back({result.frames.back(), octree.GetLastPassSize(),
                                    octree.GetUploadStats().uploads - before.uploads,
                                    octree.GetUploadStats().ms - before.ms, octree.GetCachedBlockCount()});
            if (paired) {
                const double ms = vtk.FrameAt(modelEye());
                if (ms >= 0.0) vtkFrames.push_back(ms);
            }
            const glm::ivec2 pass = octree.GetLastPassSize();
            if (pass.x != 0) ++result.reduced;
            result.passPixels += pass.x != 0 ? double(pass.x) * pass.y : double(fbWidth) * fbHeight;
        }
        const Clock::time_point start = Clock::now();
        driver.Update();
        glFinish();
        result.stillMs = Ms(start);
        result.stillPass = octree.GetLastPassSize();
        result.passPixels /= turns;
        return result;
    };
    const Turn full = turn(0.0, false);
    const Turn reduced = turn(targetMs, true);
    vtk.Finish();
    const std::vector<double>& frames = reduced.frames;
    // Where a reduced turning frame's time goes: the same turning with each stage finished.
    double marks[3] = {0.0, 0.0, 0.0};
    Clock::time_point stageStart;
    std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
    const int marked = 20;
    double markedFrames = 0.0;
    if (renderer) {
        renderer->SetStageMark([&](int stage) {
            glFinish();
            if (stage >= 0 && stage < 3) marks[stage] += Ms(stageStart);
            stageStart = Clock::now();
        });
        for (int i = 1; i <= marked; ++i) {
            angle += glm::radians(4.0f);
            place(angle);
            const Clock::time_point start = Clock::now();
            stageStart = start;
            driver.Update();
            glFinish();
            markedFrames += Ms(start);
        }
        renderer->SetStageMark(nullptr);
    }
    app->CloseOpenedProject();

    // The reference: render-project's off-screen draw of the same project, one still view.
    VolumeSnapshotOptions options;
    options.width = fbWidth;
    options.height = fbHeight;
    options.timedFrames = 10;
    VolumeSnapshot snapshot;
    std::string error;
    ProjectIO::Project store = ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadOnly);
    const bool referenced = RenderVolumeSnapshot(store, options, snapshot, error);

    const double p50 = Percentile(frames, 0.5), p99 = Percentile(frames, 0.99);
    std::printf("full size every frame: p50 %.1f ms, p99 %.1f ms while turning; still frame %.1f ms\n",
                Percentile(full.frames, 0.5), Percentile(full.frames, 0.99), full.stillMs);
    std::printf("reduced while turning (target %.0f ms): %d of %d frames reduced, mean %.0f%% of the pixels; "
                "still frame after the turn %.1f ms at %s\n",
                targetMs, reduced.reduced, turns, 100.0 * reduced.passPixels / (double(fbWidth) * fbHeight),
                reduced.stillMs, reduced.stillPass.x == 0 ? "full size" : "REDUCED size");
    // The slowest turning frames and what they did: where p99 comes from.
    std::vector<std::pair<FrameNote, size_t>> slowest;
    for (size_t i = 0; i < reduced.notes.size(); ++i) slowest.push_back({reduced.notes[i], i});
    std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) { return a.first.ms > b.first.ms; });
    slowest.resize(std::min<size_t>(slowest.size(), 3));
    for (const auto& [note, at] : slowest)
        std::printf("slow turning frame %zu: %.1f ms, pass %s, %lld uploads (%.1f ms), %lld blocks cached\n", at + 1,
                    note.ms,
                    note.pass.x == 0 ? "full size" : (std::to_string(note.pass.x) + " x " + std::to_string(note.pass.y)).c_str(),
                    (long long)note.uploads, note.uploadMs, (long long)note.cachedBlocks);
    if (renderer)
        std::printf("per turning frame (%d frames, each stage finished): depth conversion %.1f ms, march %.1f ms, "
                    "composite %.1f ms, outside the volume pass (scene, swap, mirror) %.1f ms\n",
                    marked, marks[0] / marked, marks[1] / marked, marks[2] / marked,
                    (markedFrames - marks[0] - marks[1] - marks[2]) / marked);
    std::printf("%s %d^3 project, window %d x %d, %d frames turning 4 degrees each\n", label, side, fbWidth, fbHeight,
                turns);
    const bool vtkRan = !vtkFrames.empty();
    const double vtk50 = vtkRan ? Percentile(vtkFrames, 0.5) : 0.0, vtk99 = vtkRan ? Percentile(vtkFrames, 0.99) : 0.0;
    std::printf("%-36s %10s %10s %8s %16s\n", "", "engine", "VTK", "ratio", "render-project");
    std::printf("%-36s %10.1f %10.1f %8.2f %16.1f\n", "p50 ms per frame while turning", p50, vtk50,
                vtkRan ? vtk50 / p50 : 0.0, referenced ? snapshot.msPerFrame : 0.0);
    std::printf("%-36s %10.1f %10.1f %8.2f %16s\n", "p99 ms per frame while turning", p99, vtk99,
                vtkRan ? vtk99 / p99 : 0.0, "-");
    std::printf("(ratio = VTK / ours, above 1: ours is faster; VTK turned %zu frames in turn with ours at full size, "
                "maximum intensity, half-voxel samples; load %.1f)\n",
                vtkFrames.size(), LoadAverage());
    std::printf("frames per second at p50: %.1f, at p99: %.1f (%s 10)\n", 1000.0 / p50, 1000.0 / p99,
                1000.0 / p99 >= 10.0 ? "at least" : "BELOW");
    if (!referenced) std::fprintf(stderr, "viewturn_bench: reference failed: %s\n", error.c_str());
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 256;
    const int turns = argc > 2 ? std::max(2, std::atoi(argv[2])) : 90;
    const int width = 1280, height = 720;
    const std::string folder = "/tmp/qvistor-viewturn-bench-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!Convert(folder, "phantom", std::make_shared<SpherePhantom>(side)) ||
        !Convert(folder, "dense", std::make_shared<DenseBlobs>(side)))
        return 1;
    const std::string raw = folder + "/dense.raw";
    if (!DenseBlobs(side).WriteRaw(raw)) {
        std::fprintf(stderr, "viewturn_bench: could not write %s\n", raw.c_str());
        return 1;
    }
    LoggingFunc = Quiet;
    ExecutionDriver driver;
    if (driver.Initialize(false) != 0) {
        std::fprintf(stderr, "viewturn_bench: the engine could not start (a display is needed: xvfb-run)\n");
        return 1;
    }
    driver.BringForeground();
    glfwSetWindowSize(driver.GetWindow(), width, height);
    driver.Update();
    for (const char* name : {"phantom", "dense"}) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        if (!TurnAround(driver, path, std::string(name) == "dense" ? raw : std::string(), name, side, turns)) return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
