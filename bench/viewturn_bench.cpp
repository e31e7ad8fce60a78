// Frame times of the engine's window (what `qvistor view` shows) while a right-button drag
// turns a 256^3 project: a sphere phantom (mostly empty blocks) and a dense 16-bit volume
// (soft blobs over noise, every block holds data), each converted into a project, opened in
// the engine at 1280 x 720 with the maximum intensity render over the whole value range,
// streamed until the view is complete, then 90 frames with the project turned by 4 degrees
// each about the view's up direction, the camera locked onto its centre as the drag's press
// locks it (update, draw, swap, each finished on the GPU). Prints p50 and p99 and the frames
// per second of three turns: every frame at full size; reduced while turning with the scene
// around the volume drawn whole every frame (the old way); and reduced with that scene kept
// from the turn's first frame (the window's way now); and, for the last two, where a frame's
// time goes outside the volume pass. The three turns take turns, RUNS times (default 3): each
// figure is the median over the runs of that turn's p50 or p99, with the fastest and slowest
// run and the load. In-run references: VTK's GPU ray caster drawing the same
// voxels (the same transfer range, half-voxel samples, its own interactive reduction off;
// bench/volumedraw_reference.py, python3-vtk9) at the same size from the same eye and up
// direction frame by frame, one VTK frame after each of our full-size ones, so that both see
// the same load and do the same work; and render-project's off-screen volume draw of the
// same project (one still view). Equal framing and a volume really drawn while turning are
// checked on one more turning step: the pixels the volume pass covers (turning and at rest)
// against those VTK's last frame covers (within 5 %), and the turning picture against the
// still one; the run ends with 3 when either framing differs.
// Run under xvfb-run in the build's bench folder (the engine reads ../data.kz); arguments: the
// side (default 256), the turning frames (default 90), the runs (default 3).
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
#include <glm/gtc/matrix_transform.hpp>

#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzvrworldtransform.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "alternatingruns.h"
#include "benchconditions.h"
#include "denseblobs.h"
#include "spherephantom.h"
#include "support/windowpicture.h"
#include "vtkreference.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void Quiet(const char*, va_list) {}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[i];
}

std::string PassText(const glm::ivec2& pass) {
    return pass.x == 0 ? "full size" : std::to_string(pass.x) + " x " + std::to_string(pass.y);
}

using Picture = QvTest::WindowPicture;

bool Differs(const Picture& a, const Picture& b, size_t pixel) {
    for (size_t c = pixel * 3; c < pixel * 3 + 3; ++c)
        if (std::abs(int(a.rgb[c]) - int(b.rgb[c])) > 2) return true;
    return false;
}

// The pixels the last volume pass shows anything at (a channel above 2 of 255, as the
// reference counts over its black background), counted in the pass's own picture and scaled
// to the window's size when the pass was smaller.
int VolumeCovered(DenseVoxelRenderer& renderer, const glm::ivec2& pass, int width, int height) {
    KZ::RenderTarget* target = renderer.GetRenderTarget();
    if (target == nullptr) return 0;
    const glm::ivec2 size = pass.x == 0 ? glm::ivec2(width, height) : pass;
    std::vector<float> rgba(size_t(size.x) * size_t(size.y) * 4);
    target->BindRead();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) n += std::max({rgba[i], rgba[i + 1], rgba[i + 2]}) * 255.0f > 2.0f;
    return int(std::lround(double(n) * width * height / (double(size.x) * size.y)));
}

// The pixels where a picture differs from the same view without the volume.
int Covered(const Picture& picture, const Picture& empty) {
    int n = 0;
    for (size_t i = 0; i < picture.rgb.size() / 3 && picture.rgb.size() == empty.rgb.size(); ++i) n += Differs(picture, empty, i);
    return n;
}

// The mean difference of two pictures (levels of 255, over the channels) where either shows
// the volume.
double MeanDifference(const Picture& a, const Picture& b, const Picture& empty) {
    double sum = 0.0;
    int n = 0;
    for (size_t i = 0; i < a.rgb.size() / 3 && a.rgb.size() == b.rgb.size() && a.rgb.size() == empty.rgb.size(); ++i) {
        if (!Differs(a, empty, i) && !Differs(b, empty, i)) continue;
        for (size_t c = i * 3; c < i * 3 + 3; ++c) sum += std::abs(int(a.rgb[c]) - int(b.rgb[c])) / 3.0;
        ++n;
    }
    return n > 0 ? sum / n : 0.0;
}

bool UseRender(VoxelProject& project, const std::string& name) {
    RenderSchemes* schemes = project.GetRenderSchemes();
    for (int i = 0; schemes && i < schemes->GetRenderCount(); ++i)
        if (schemes->GetRender(i)->GetName() == name) {
            schemes->ActivateRender(i, false);
            // The whole value range, black to white, as the reference maps it (no window
            // chosen from the histogram).
            const float whole[2] = {0.0f, 1.0f};
            schemes->GetRender(i)->SetParameterValues("u_window", whole, 2);
            schemes->GetRender(i)->SetParameterValues("u_threshold", whole, 2);
            return true;
        }
    std::fprintf(stderr, "viewturn_bench: no render \"%s\"\n", name.c_str());
    return false;
}

bool Convert(const std::string& folder, const std::string& name, std::shared_ptr<IReader> reader) {
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name).ValueOr(ProjectIO::Project(nullptr));
    ConversionDriver conversion(false);
    conversion.SetInput(DataProvider(std::move(reader)));
    conversion.SetOutput(project);
    (void)conversion.Start();
    if (!conversion.GetOutcome().IsOk()) {
        std::fprintf(stderr, "viewturn_bench: conversion failed: %s\n", conversion.GetOutcome().GetMessage().c_str());
        return false;
    }
    return true;
}

// Opens the project, streams it, turns the camera around it and prints the figures beside
// render-project's still draw of the same project.
// RAW: the voxels for the VTK reference (the dense volume); empty for the phantom, which the
// reference builds itself.
bool TurnAround(ExecutionDriver& driver, const std::string& path, const std::string& raw, const char* label, int side,
                int turns, int runs, bool& fair) {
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
    if (project == nullptr) {
        std::fprintf(stderr, "viewturn_bench: %s opened as no volume project\n", path.c_str());
        return false;
    }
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
    ITransformation* placement = project->GetTransformation();
    if (placement == nullptr) {
        std::fprintf(stderr, "viewturn_bench: %s has no placement\n", path.c_str());
        return false;
    }
    // The reference's render: a maximum intensity projection over the whole value range.
    if (!UseRender(*project, "Maximum Intensity")) return false;
    // A right-button drag: its press locks the camera onto the project's centre, each move
    // turns the project about its centre (the arcball's rotation, in the project's own
    // coordinates); here every move turns it about the view's up direction.
    KZ::BasicEvents::OnMouseButtonEvent press;
    press.button = 1;
    press.state = KZ::BasicEvents::k_statePressed;
    app->OnMousePressed(press);
    driver.Update();
    KZ::Camera* camera = core->GetCamera();
    auto turnBy = [&](float radians) {
        const glm::vec3 up = glm::vec3(placement->GetInverseModelMatrix() * glm::vec4(camera->GetUp(), 0.0f));
        placement->Rotate(glm::rotate(glm::mat4(1.0f), radians, glm::normalize(up)));
        project->SetIsTransformationDirty(true);
    };
    const double targetMs = octree.GetInteractiveResolution().GetTargetFrameMs();
    // The reference sees the volume centred on its origin with a side one unit long; ours is
    // modelled in voxels over its bounds: the eye, clipping planes and up direction of our
    // camera taken into the reference's coordinates, frame by frame, as the turn moves them.
    const aabbf bounds = placement->GetBounds();
    const float voxelsPerUnit = std::max(bounds.max.x - bounds.min.x, 1e-6f);
    auto modelEye = [&] {
        const glm::vec3 eye = glm::vec3(placement->GetInverseModelMatrix() * glm::vec4(camera->GetPosition(), 1.0f));
        return (eye - bounds.Center()) / voxelsPerUnit;
    };
    auto modelUp = [&] {
        return glm::normalize(glm::vec3(placement->GetInverseModelMatrix() * glm::vec4(camera->GetUp(), 0.0f)));
    };
    VtkReference vtk;
    {
        const glm::mat4 model = placement->GetModelMatrix();
        const float scale = glm::length(glm::vec3(model[0])) * voxelsPerUnit;
        ReferenceCamera view = ReferenceCamera::FromMatrices(camera->GetViewMatrix() * model, camera->GetProjectionMatrix());
        view.nearPlane /= scale;
        view.farPlane /= scale;
        view.eye = modelEye();
        view.up = modelUp();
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
    // With `paired`, VTK draws the same view after each of our frames (outside our time).
    auto turn = [&](double frameMs, bool paired) {
        Turn result;
        octree.GetInteractiveResolution().SetTargetFrameMs(frameMs);
        glFinish();
        for (int i = 1; i <= turns; ++i) {
            turnBy(glm::radians(4.0f));
            const OctreeDriver::UploadStats before = octree.GetUploadStats();
            const Clock::time_point start = Clock::now();
            driver.Update();
            glFinish();
            result.frames.push_back(Ms(start));
            result.notes.push_back({result.frames.back(), octree.GetLastPassSize(),
                                    octree.GetUploadStats().uploads - before.uploads,
                                    octree.GetUploadStats().ms - before.ms, octree.GetCachedBlockCount()});
            if (paired) {
                const double ms = vtk.FrameAt(modelEye(), modelUp());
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
    // Where a reduced turning frame's time goes: the same turning with each stage finished.
    struct Stages {
        double marks[3] = {0.0, 0.0, 0.0};
        double frames = 0.0;
        double Outside(int marked) const { return (frames - marks[0] - marks[1] - marks[2]) / marked; }
    };
    std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
    const int marked = 20;
    auto markStages = [&](bool keep) {
        Stages stages;
        if (!renderer) return stages;
        app->SetSceneKeeping(keep);
        Clock::time_point stageStart;
        renderer->SetStageMark([&](int stage) {
            glFinish();
            if (stage >= 0 && stage < 3) stages.marks[stage] += Ms(stageStart);
            stageStart = Clock::now();
        });
        for (int i = 1; i <= marked; ++i) {
            turnBy(glm::radians(4.0f));
            const Clock::time_point start = Clock::now();
            stageStart = start;
            driver.Update();
            glFinish();
            stages.frames += Ms(start);
        }
        renderer->SetStageMark(nullptr);
        return stages;
    };
    // Each turn's p50 and p99, one of each per run.
    struct PerRun {
        std::vector<double> p50, p99;
        void Add(const std::vector<double>& frames) {
            p50.push_back(Percentile(frames, 0.5));
            p99.push_back(Percentile(frames, 0.99));
        }
    };
    PerRun fullRuns, vtkRuns, wholeRuns, keptRuns;
    std::vector<double> outside[2], pixels[2];
    Stages stageSums[2];
    int64_t keptFrames = 0;
    double smallestPass = double(fbWidth) * fbHeight;
    glm::ivec2 smallestPassSize(0);
    Turn lastKept;
    auto share = [&](double passPixels) { return 100.0 * passPixels / (double(fbWidth) * fbHeight); };
    for (int run = 1; run <= runs; ++run) {
        // Both at full size: ours with VTK's frame after each (like for like: VTK's own
        // interactive reduction is off, its samples fixed at half a voxel).
        vtkFrames.clear();
        const Turn full = turn(0.0, true);
        fullRuns.Add(full.frames);
        if (!vtkFrames.empty()) vtkRuns.Add(vtkFrames);
        // Reduced while turning, the scene around the volume drawn whole every frame (as
        // before it was kept) and then kept from the turn's first frame: old against new.
        app->SetSceneKeeping(false);
        const Turn whole = turn(targetMs, false);
        wholeRuns.Add(whole.frames);
        pixels[0].push_back(share(whole.passPixels));
        app->SetSceneKeeping(true);
        const int64_t keptBefore = app->GetKeptSceneFrames();
        lastKept = turn(targetMs, false);
        keptFrames += app->GetKeptSceneFrames() - keptBefore;
        keptRuns.Add(lastKept.frames);
        pixels[1].push_back(share(lastKept.passPixels));
        for (const FrameNote& note : lastKept.notes) {
            const double n = note.pass.x == 0 ? double(fbWidth) * fbHeight : double(note.pass.x) * note.pass.y;
            if (n < smallestPass || smallestPassSize.x == 0) {
                smallestPass = n;
                smallestPassSize = note.pass.x == 0 ? glm::ivec2(fbWidth, fbHeight) : note.pass;
            }
        }
        for (int keep = 0; keep < 2; ++keep) {
            const Stages stages = markStages(keep == 1);
            outside[keep].push_back(stages.Outside(marked));
            for (int i = 0; i < 3; ++i) stageSums[keep].marks[i] += stages.marks[i];
            stageSums[keep].frames += stages.frames;
        }
        app->SetSceneKeeping(true);
        std::printf("run %d of %d (load %.1f): full size p50 %.1f / p99 %.1f ms, VTK %.1f / %.1f; reduced, scene whole "
                    "(old) %.1f / %.1f ms at %.0f %% of the pixels, outside the pass %.1f ms; scene kept (new) %.1f / "
                    "%.1f ms at %.0f %%, outside %.1f ms; its first frames %.1f, %.1f, %.1f ms\n",
                    run, runs, LoadAverage(), fullRuns.p50.back(), fullRuns.p99.back(),
                    vtkFrames.empty() ? 0.0 : vtkRuns.p50.back(), vtkFrames.empty() ? 0.0 : vtkRuns.p99.back(),
                    wholeRuns.p50.back(), wholeRuns.p99.back(), pixels[0].back(), outside[0].back(),
                    keptRuns.p50.back(), keptRuns.p99.back(), pixels[1].back(), outside[1].back(),
                    lastKept.frames[0], lastKept.frames[1], turns > 2 ? lastKept.frames[2] : 0.0);
        std::fflush(stdout);
    }
    // One more turning step, pictured: the turning frame, the still frame the view rests at,
    // and that pose with nothing above the threshold (no volume). The pixels where a picture
    // differs from the last one are those its volume covers; VTK's last frame is of the same
    // pose.
    turnBy(glm::radians(4.0f));
    std::shared_ptr<DenseVoxelRenderer> volume = project->GetDVR().lock();
    const Picture moving = QvTest::DrawWindowPicture(*app);
    const glm::ivec2 movingPass = octree.GetLastPassSize();
    const int passMoving = volume ? VolumeCovered(*volume, movingPass, fbWidth, fbHeight) : 0;
    const Picture still = QvTest::DrawWindowPicture(*app);
    const int passStill = volume ? VolumeCovered(*volume, octree.GetLastPassSize(), fbWidth, fbHeight) : 0;
    vtk.FrameAt(modelEye(), modelUp());
    RenderSchemes::Render* render = project->GetRenderSchemes()->GetCurrentRender();
    const float nothing[2] = {1.0f, 1.0f}, everything[2] = {0.0f, 1.0f};
    render->SetParameterValues("u_threshold", nothing, 2);
    const Picture empty = QvTest::DrawWindowPicture(*app);
    render->SetParameterValues("u_threshold", everything, 2);
    vtk.Finish();
    const int coveredMoving = Covered(moving, empty), coveredStill = Covered(still, empty);
    const double apart = vtk.covered > 0 ? std::fabs(double(passStill) / vtk.covered - 1.0) : 1.0;
    fair = fair && apart <= 0.05;
    KZ::BasicEvents::OnMouseButtonEvent release = press;
    release.state = KZ::BasicEvents::k_stateReleased;
    app->OnMousePressed(release);
    (void)app->CloseOpenedProject();

    // The reference: render-project's off-screen draw of the same project, one still view.
    VolumeSnapshotOptions options;
    options.width = fbWidth;
    options.height = fbHeight;
    options.timedFrames = 10;
    VolumeSnapshot snapshot;
    std::string error;
    ProjectIO::Project store;
    if (const KZ::Status opened = ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadOnly, store); !opened.IsOk())
        fprintf(stderr, "%s\n", opened.GetMessage().c_str());
    const bool referenced = RenderVolumeSnapshot(store, options, snapshot, error);

    auto ms = [](const std::vector<double>& values) { return DescribeRuns(SummariseRuns(values), 1.0, "ms"); };
    auto median = [](const std::vector<double>& values) { return SummariseRuns(values).median; };
    std::printf("covered pixels of the volume pass: still %d, turning %d (pass %s), VTK %d (%.1f %% apart: %s); "
                "in the window: still %d, turning %d; turning against still: mean difference %.1f levels where the "
                "volume shows\n",
                passStill, passMoving, PassText(movingPass).c_str(), vtk.covered, apart * 100.0,
                apart <= 0.05 ? "equal framing" : "FRAMING DIFFERS", coveredStill, coveredMoving,
                MeanDifference(moving, still, empty));
    std::printf("%s %d^3 project, window %d x %d, %d frames turning 4 degrees each, %d alternating runs; figures are "
                "the median over the runs of each run's p50 or p99\n",
                label, side, fbWidth, fbHeight, turns, runs);
    std::printf("full size every frame: p50 %s; p99 %s\n", ms(fullRuns.p50).c_str(), ms(fullRuns.p99).c_str());
    std::printf("reduced while turning, scene drawn whole every frame (old): p50 %s; p99 %s; mean %.0f %% of the "
                "pixels\n",
                ms(wholeRuns.p50).c_str(), ms(wholeRuns.p99).c_str(), median(pixels[0]));
    std::printf("reduced while turning, scene kept (new; target %.0f ms, aimed at %.0f ms): p50 %s; p99 %s; mean %.0f "
                "%% of the pixels (median of runs), smallest pass %d x %d; %lld frames over the kept scene\n",
                targetMs, InteractiveResolution::k_aimShare * targetMs, ms(keptRuns.p50).c_str(),
                ms(keptRuns.p99).c_str(), median(pixels[1]), smallestPassSize.x, smallestPassSize.y,
                (long long)keptFrames);
    // The slowest turning frames of the last run and what they did: where p99 comes from.
    std::vector<std::pair<FrameNote, size_t>> slowest;
    for (size_t i = 0; i < lastKept.notes.size(); ++i) slowest.push_back({lastKept.notes[i], i});
    std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) { return a.first.ms > b.first.ms; });
    slowest.resize(std::min<size_t>(slowest.size(), 3));
    for (const auto& [note, at] : slowest)
        std::printf("slow turning frame %zu (last run): %.1f ms, pass %s, %lld uploads (%.1f ms), %lld blocks cached\n",
                    at + 1, note.ms, PassText(note.pass).c_str(), (long long)note.uploads, note.uploadMs,
                    (long long)note.cachedBlocks);
    for (int keep = 0; keep < 2 && renderer; ++keep) {
        const double* marks = stageSums[keep].marks;
        const int frames = marked * runs;
        std::printf("per turning frame, scene %s (%d frames a run, each stage finished; stages: mean over the runs): "
                    "depth conversion %.1f ms, march %.1f ms, composite %.1f ms; outside the volume pass (update, "
                    "scene, copies, swap) %s\n",
                    keep ? "kept (new)" : "drawn whole (old)", marked, marks[0] / frames, marks[1] / frames,
                    marks[2] / frames, ms(outside[keep]).c_str());
    }
    const bool vtkRan = !vtkRuns.p50.empty();
    const double full50 = median(fullRuns.p50), full99 = median(fullRuns.p99);
    const double vtk50 = vtkRan ? median(vtkRuns.p50) : 0.0, vtk99 = vtkRan ? median(vtkRuns.p99) : 0.0;
    std::printf("like for like, both at full size every frame (VTK's interactive reduction off; medians of %d runs):\n",
                runs);
    std::printf("%-36s %10s %10s %8s %16s\n", "", "engine", "VTK", "ratio", "render-project");
    std::printf("%-36s %10.1f %10.1f %8.2f %16.1f\n", "p50 ms per frame while turning", full50, vtk50,
                vtkRan ? vtk50 / full50 : 0.0, referenced ? snapshot.msPerFrame : 0.0);
    std::printf("%-36s %10.1f %10.1f %8.2f %16s\n", "p99 ms per frame while turning", full99, vtk99,
                vtkRan ? vtk99 / full99 : 0.0, "-");
    std::printf("(ratio = VTK / ours, above 1: ours is faster; VTK turned in turn with ours, frame by frame, maximum "
                "intensity, half-voxel samples; VTK p50 %s, p99 %s)\n",
                ms(vtkRuns.p50).c_str(), ms(vtkRuns.p99).c_str());
    const double p50 = median(keptRuns.p50), p99 = median(keptRuns.p99);
    std::printf("ours reduced while turning, scene kept: p50 %.1f ms, p99 %.1f ms (no VTK figure: its reduction is "
                "not run)\n",
                p50, p99);
    std::printf("frames per second at p50: %.1f, at p99: %.1f (%s 10)\n", 1000.0 / p50, 1000.0 / p99,
                1000.0 / p99 >= 10.0 ? "at least" : "BELOW");
    BenchConditions::PrintLoad();
    if (!referenced) std::fprintf(stderr, "viewturn_bench: reference failed: %s\n", error.c_str());
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 256;
    const int turns = argc > 2 ? std::max(2, std::atoi(argv[2])) : 90;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int width = 1280, height = 720;
    const std::string folder = "/tmp/qvistor-viewturn-bench-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The engine's library and settings go in the bench's folder: every run opens projects
    // under a new name, which would pile up in the user's library.
    setenv("QVISTOR_HOME", (folder + "/home").c_str(), 1);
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
    bool fair = true;
    for (const char* name : {"phantom", "dense"}) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        if (!TurnAround(driver, path, std::string(name) == "dense" ? raw : std::string(), name, side, turns, runs, fair)) return 1;
    }
    std::filesystem::remove_all(folder);
    // Figures against a reference that drew another framing (or none) are not a comparison.
    return fair ? 0 : 3;
}
