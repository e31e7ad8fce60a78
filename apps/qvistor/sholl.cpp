// `qvistor sholl PROJECT VERTEX STEP`: the project opened in the engine with its window
// hidden, the skeleton's Sholl shells laid around VERTEX, and the report
// "sholl_<date-time>.csv" with its 1024 x 1024 picture written to the documents folder.
#include "apps/qvistor/sholl.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/pictureguards.h"
#include "capture/capturemanager.h"
#include "capture/snapshotfile.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "volume/octreedriver/octreedriver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"

namespace QvApp {
namespace {

constexpr const char* k_usage = "usage: qvistor sholl PROJECT VERTEX STEP\n";
constexpr glm::ivec2 k_pictureSize(1024, 1024);
// The longest wait for the picture; streaming the blocks gets half of it, 30 seconds.
constexpr auto k_limit = std::chrono::seconds(60);

template <typename T>
bool ParseWhole(const std::string& text, T& value) {
    // Succeeds only if the number uses up the text: "12abc" stops at the a and fails. from_chars
    // skips no leading blanks and takes no plus sign, so those fail as well.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// One frame of the hidden window: update, then the capture hook a shown window's draw runs.
void Frame(qvApplication& app, Core& core, float seconds) {
    // The renderer and the capture manager are each skipped when absent. The capture comes after
    // the update, so it draws the state of this frame.
    if (GeometryRenderer* geometry = core.GetGeometryRenderer()) geometry->Clear(false);
    app.Update(seconds);
    if (CaptureManager* capture = core.GetCaptureManager()) capture->DoOffScreenRender(app);
}

// Opens the project, lays the shells, lets the volume load, then computes the report and keeps
// running frames until its picture is finished. No window loop runs here, so every wait has to
// call Frame itself or nothing would advance.
int RunSholl(ExecutionDriver& driver, const std::string& path, int64_t vertex, float step) {
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    driver.Update();
    // Has to precede the opening, which is what it governs.
    app.SetOpenProjectsReadOnly(true);
    if (!app.OpenProjectByPath(path)) return CommandFailed(path + " could not be opened as a project (see the errors above)");
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    SWCManager* skeleton = project ? project->GetSWCManager() : nullptr;
    CaptureManager* capture = core.GetCaptureManager();
    if (!project || !skeleton || !capture) return CommandFailed(path + " holds no volume");
    // Checked before the vertex becomes the origin, so an unknown id never reaches the skeleton's
    // Sholl settings.
    if (!skeleton->GetIndexOfId().count(vertex)) {
        // Opened read-only: its close writes nothing of the project's.
        (void)app.CloseOpenedProject();
        return CommandFailed("vertex " + std::to_string(vertex) + " is not in the project's skeleton (" +
                    std::to_string(skeleton->GetGraph().vertices.size()) + " vertices)");
    }
    skeleton->SetShollOrigin(vertex);
    skeleton->SetShollRadius(step);
    // Having no shells to draw is only noted; the analysis and its report still follow.
    if (skeleton->GetShollCount() == 0)
        CommandNote("no shells are drawn (the neuron reaches no farther than the origin, or needs more than 125 "
                    "shells of %g)",
                    double(step));

    // The blocks stream in first, so the picture shows the volume behind the skeleton.
    auto last = std::chrono::steady_clock::now();
    const auto streamEnd = last + k_limit / 2;
    OctreeDriver& octree = project->GetOctreeDriver();
    // Reaching the time limit is no failure: the picture is then taken with the blocks loaded so
    // far.
    for (int frame = 0; std::chrono::steady_clock::now() < streamEnd; ++frame) {
        const auto now = std::chrono::steady_clock::now();
        Frame(app, core, std::chrono::duration<float>(now - last).count());
        last = now;
        // The first four frames (0 to 3) cannot end the wait, as the counts may still be zero
        // before the engine has asked for any block. After that, both the missing blocks and the
        // open requests must be gone.
        if (frame > 3 && octree.GetCountOfMissingBlock() == 0 && octree.GetRequests().empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Shared with the snapshot callback, which may still hold it after this function has stopped
    // waiting or returned.
    auto written = std::make_shared<std::atomic<int>>(0);  // 0 waiting, 1 written, 2 failed
    // The analysis hands the picture's path to this callback, which only files a request. The
    // frames run further down carry it out and set `written`.
    const SWCManager::ShollReport report =
        skeleton->ComputeShollAnalysis(project->GetProjectUnit(), [capture, written](const std::string& png) {
            RequestPngSnapshot(*capture, k_pictureSize, png, [written](bool ok) { written->store(ok ? 1 : 2); });
        });
    if (!report.analysed) {
        (void)app.CloseOpenedProject();
        return CommandFailed("vertex " + std::to_string(vertex) + " belongs to no neuron");
    }
    const auto deadline = std::chrono::steady_clock::now() + k_limit;
    // Ends on success, on failure or at the deadline; a value still 0 afterwards means that the
    // picture never came.
    while (written->load() == 0 && std::chrono::steady_clock::now() < deadline) {
        const auto now = std::chrono::steady_clock::now();
        Frame(app, core, std::chrono::duration<float>(now - last).count());
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The picture task may still hold the capture manager's receiver: gone with the project.
    capture->SetReciever(nullptr);
    capture->SetIsThumbnailCapture(false);
    // The project is closed before the results are reported, so a failed close ends the command
    // ahead of the report lines.
    if (const KZ::Status closed = app.CloseOpenedProject(); !closed.IsOk()) return CommandFailed(closed);
    printf("Sholl analysis of vertex %lld: %zu shells of %g, %lld intersections, dendrite length %f\n",
           (long long)vertex, report.counts.size(), double(step), (long long)report.totalIntersections,
           report.dendriteLength);
    // The table is judged before the picture: if only the picture fails, the path of the finished
    // .csv has already been printed.
    if (!report.written) return CommandFailed("the report " + report.baseName + ".csv could not be written");
    printf("Report: %s.csv\n", report.baseName.c_str());
    if (written->load() != 1) return CommandFailed("the picture " + report.baseName + ".png was not written");
    printf("Picture: %s.png\n", report.baseName.c_str());
    return 0;
}

}  // namespace

int Sholl(int argc, char** argv) {
    // The count includes the command's own name in argv[0]. Faulty arguments give exit code 2.
    if (argc != 4) return CommandFailed(std::string("PROJECT, VERTEX and STEP are needed\n") + k_usage, 2);
    const std::string path = argv[1];
    int64_t vertex = 0;
    float step = 0.0f;
    if (!ParseWhole(argv[2], vertex)) return CommandFailed(std::string("VERTEX must be a vertex id, not \"") + argv[2] + "\"", 2);
    // from_chars also reads "inf" and "nan", which the finite test turns away; a NaN would pass
    // the comparison with 0.
    if (!ParseWhole(argv[3], step) || !std::isfinite(step) || step <= 0.0f)
        return CommandFailed(std::string("STEP must be a distance above 0, not \"") + argv[3] + "\"", 2);
    // Tested before the engine starts, so an unusable path fails without that cost.
    if (const KZ::Result<int> opens = CheckProjectOpens(path); !opens) return CommandFailed(opens.GetStatus());
    ExecutionDriver driver;
    if (const std::string why = StartHiddenEngine(driver); !why.empty()) return CommandFailed(why);
    return RunSholl(driver, path, vertex, step);
}

}  // namespace QvApp
