// `qvistor auto-count PROJECT [--channel N] [--kernel SIZE] [--threshold FRACTION]
// [--save COLOUR] [--sync]`: the project opened in the engine (its window hidden, so it runs
// under Xvfb) and shown, counted by the automatic counter as a user starts it, and the number
// of objects printed with the count's time; with --save the found points are committed as
// counting points.
#include "apps/qvistor/autocount.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/countthreshold.h"
#include "apps/qvistor/pictureguards.h"
#include "apps/qvistor/scopedsetting.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/autocounting/autocounterdisfield.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/voxeltexture.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"

namespace QvApp {
namespace {

constexpr const char* k_usage =
    "usage: qvistor auto-count PROJECT [--channel N] [--kernel SIZE] [--threshold FRACTION] [--save COLOUR]\n"
    "                          [--sync]\n";
// A count that has not ended by then is reported as stuck.
constexpr auto k_countLimit = std::chrono::minutes(10);
constexpr auto k_framePeriod = std::chrono::microseconds(16667);
constexpr auto k_rootWait = std::chrono::seconds(30);

struct Options {
    std::string project;
    int channel = 0;
    float kernel = -1.0f;     // the configured size unless given
    float threshold = -1.0f;  // the automatic threshold unless given
    int colour = -1;          // no saving unless given
    bool sync = false;
};

bool ParseFloat(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// A colour name of the counting points ("red" .. "violet", any case) or its id 0 to 6.
int ParseColour(std::string text) {
    for (char& c : text) c = char(std::tolower((unsigned char)c));
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '6') return text[0] - '0';
    for (int id = 0; id < CountingPointManager::k_eraserColor; ++id) {
        std::string name = CountingPointManager::GetColorNameByID(id);
        for (char& c : name) c = char(std::tolower((unsigned char)c));
        if (name == text) return id;
    }
    return -1;
}

// Empty when the arguments hold; else the complaint.
std::string ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--sync") {
            options.sync = true;
            continue;
        }
        if (flag.rfind("--", 0) != 0) {
            if (!options.project.empty()) return "one PROJECT only, not also \"" + flag + "\"";
            options.project = flag;
            continue;
        }
        if (i + 1 >= argc) return "option " + flag + " needs a value";
        const std::string value = argv[++i];
        if (flag == "--channel") {
            const auto r = std::from_chars(value.data(), value.data() + value.size(), options.channel);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size() || options.channel < 0 || options.channel > 3)
                return "--channel must be a channel number from 0 to 3, not \"" + value + "\"";
        } else if (flag == "--kernel") {
            if (!ParseFloat(value, options.kernel) || options.kernel <= 0.0f || options.kernel > 10000.0f)
                return "--kernel must be a size above 0 and at most 10000 (in the unit of the voxel size)";
        } else if (flag == "--threshold") {
            if (!ParseFloat(value, options.threshold) || options.threshold <= 0.0f || options.threshold > 1.0f)
                return "--threshold must be a fraction of the sample range above 0 and at most 1";
        } else if (flag == "--save") {
            options.colour = ParseColour(value);
            if (options.colour < 0) return "--save takes a colour: red, orange, yellow, green, cyan, blue or violet";
        } else {
            return "unknown option " + flag;
        }
    }
    if (options.project.empty()) return "a PROJECT is needed";
    return {};
}

// The render's own threshold set to the fraction, so that the counter takes it as a user's
// setting would give it.
bool SetRenderThreshold(VoxelProject& project, float fraction) {
    RenderSchemes* schemes = project.GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    auto* threshold = render ? render->GetVec2Parameter("Threshold") : nullptr;
    if (!threshold) return false;
    threshold->value = RenderSchemes::Render::Vec2Parameter::ToStored(glm::vec2(fraction, 1.0f), threshold->min,
                                                                      threshold->logScale, threshold->unit);
    if (auto* window = render->GetVec2Parameter("Window"))
        window->value = RenderSchemes::Render::Vec2Parameter::ToStored(glm::vec2(0.0f, 1.0f), window->min,
                                                                       window->logScale, window->unit);
    return true;
}

int CountInEngine(ExecutionDriver& driver, const Options& options) {
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    // The finest resident nodes, not the root: the count is meant to be exact.
    const ScopedBool lowRes("autoCountUseLowRes", false);
    const ScopedFloat kernel("autoCountKernel",
                             options.kernel > 0.0f ? options.kernel : ConfigManager::GetFloatVariable("autoCountKernel"));
    driver.Update();
    // Without --save nothing of the project's files changes.
    app.SetOpenProjectsReadOnly(options.colour < 0);
    if (!app.OpenProjectByPath(options.project))
        return CommandFailed(options.project + " could not be opened as a project (see the errors above)");
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    CountingPointManager* points = project ? project->GetCountingPointManager() : nullptr;
    if (!project || !points) return CommandFailed(options.project + " holds no volume");
    if (options.channel >= project->GetChannelCount())
        return CommandFailed("channel " + std::to_string(options.channel) + " does not exist: the project has " +
                    std::to_string(project->GetChannelCount()) + " channel(s)");
    // Set once the project is open: opening it starts its counting points, which set the
    // counted channel back to 0 as for a user who opens a project.
    const ScopedInt channel("autoCountChn", options.channel);
    // Without one the count would start from the render's lowest threshold, where every ripple
    // of the background is an object: the data's own split of background and objects is taken.
    float threshold = options.threshold;
    if (threshold <= 0.0f) {
        ProjectIO::Project store = project->GetProjectFile();
        const KZ::Result<float> automatic = AutomaticCountThreshold(store, options.channel);
        if (!automatic) {
            const KZ::Status closed = app.CloseOpenedProject();
            const int code = CommandFailed(automatic.GetStatus());
            if (!closed.IsOk()) CommandFailed(closed);
            return code;
        }
        threshold = *automatic;
        printf("Automatic threshold: %.4f of the sample range\n", double(threshold));
    }
    if (!SetRenderThreshold(*project, threshold)) return CommandFailed("the project's render has no threshold to set");
    // The project shown first, as a user sees it before starting a count: frames until its
    // root block is on the GPU (or the wait gives up), so that the root's reading and upload
    // on the frame thread do not run inside the count.
    const auto shown = std::chrono::steady_clock::now() + k_rootWait;
    VoxelTexture* root = project->GetOctree().GetNodeByID(0);
    auto lastFrame = std::chrono::steady_clock::now();
    do {
        const auto now = std::chrono::steady_clock::now();
        app.Update(std::chrono::duration<float>(now - lastFrame).count());
        lastFrame = now;
    } while (root && !root->IsValid() && std::chrono::steady_clock::now() < shown);

    const auto started = std::chrono::steady_clock::now();
    project->TiledConvolution(!options.sync);
    const auto deadline = started + k_countLimit;
    const std::shared_ptr<AutoCounter> counter = project->GetAutoCounter();
    auto last = std::chrono::steady_clock::now();
    while (!project->AreClimbersDone() && std::chrono::steady_clock::now() < deadline) {
        const auto now = std::chrono::steady_clock::now();
        app.Update(std::chrono::duration<float>(now - last).count());
        last = now;
        // Frames at a display's pace while the workers count, not as fast as they can be
        // drawn: the hidden window's frames would take the cores the count runs on.
        if (counter) counter->WaitUntilDone(std::min(now + k_framePeriod, deadline));
    }
    if (!project->AreClimbersDone() || !counter || counter->GetProgress() != 1.0f) {
        project->ResetAutoCounter();
        const KZ::Status closed = app.CloseOpenedProject();
        const int code =
            CommandFailed("the count did not end within " + std::to_string(k_countLimit.count()) + " minutes");
        if (!closed.IsOk()) CommandFailed(closed);
        return code;
    }
    printf("Count settings: %s\n", DescribeAutoCount(*counter).c_str());
    const int found = points->GetTempPointCount();
    printf("Found %d objects\n", found);
    for (const glm::vec3& p : points->GetTempPoints()) printf("  %g %g %g\n", p.x, p.y, p.z);
    printf("Count time: %.3f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    project->ResetAutoCounter();
    if (options.colour >= 0) {
        points->SetAutoCountColor(options.colour);
        points->ClearTempPoints(true);
        printf("Saved %d counting points in %s\n", found, CountingPointManager::GetColorNameByID(options.colour).c_str());
    }
    // Saved points are in the project only once its files are finished.
    if (const KZ::Status closed = app.CloseOpenedProject(); !closed.IsOk()) return CommandFailed(closed);
    return 0;
}

}  // namespace

std::string DescribeAutoCount(const AutoCounter& counter) {
    const glm::vec3 kernel = counter.GetKernel();
    char text[160];
    snprintf(text, sizeof(text), "threshold %.6f, channel %d, kernel %g %g %g, %s resolution", double(counter.GetThreshold()),
             counter.GetChannel(), double(kernel.x), double(kernel.y), double(kernel.z), counter.CountsAtLowRes() ? "low" : "full");
    return text;
}

int AutoCount(int argc, char** argv) {
    Options options;
    if (const std::string why = ParseOptions(argc, argv, options); !why.empty()) return CommandFailed(why + "\n" + k_usage, 2);
    if (const KZ::Result<int> opens = CheckProjectOpens(options.project); !opens)
        return CommandFailed(opens.GetStatus());
    ExecutionDriver driver;
    if (const std::string why = StartHiddenEngine(driver); !why.empty()) return CommandFailed(why);
    return CountInEngine(driver, options);
}

}  // namespace QvApp
