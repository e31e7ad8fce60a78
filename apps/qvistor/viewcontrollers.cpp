#include "apps/qvistor/viewcontrollers.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/viewdisplays.h"
#include "apps/qvistor/viewplot.h"
#include "apps/qvistor/viewkeyframes.h"
#include "apps/qvistor/viewprobetools.h"
#include "apps/qvistor/viewpanels.h"
#include "apps/qvistor/viewsharing.h"
#include "apps/qvistor/viewcapturecheck.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "apps/qvistor/autocount.h"
#include "apps/qvistor/controlaim.h"
#include "apps/qvistor/viewmeshtools.h"
#include "apps/qvistor/viewproject.h"
#include "apps/qvistor/viewtransformtool.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "meshes/meshset/meshset.h"
#include "regions/roimanager/roimanager.h"
#include "pointannotations/autocounting/autocounterdisfield.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/menustate.h"
#include "menustates/vrselector.h"
#include "panels/tablet.h"
#include "platform/controllerscript.h"
#include "platform/openvrscripted.h"
#include "platform/regularfile.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "interactiveobject/interactiveobject.h"
#include "panels/confirmationprompt.h"
#include "application/frame/qvapplication.h"
#include "rendering/kzscene/kzscenenode.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "viewmeshes.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/pointerray.h"
#include "toolchain/toolchainmanager.h"
#include "tutorial/tutorial.h"
#include "virtualdisplay/virtualdisplay.h"
#include "wristwatch/wristwatch.h"

namespace QvApp {

namespace {

constexpr double k_stepSeconds = 1.0 / 60.0;
// What a run goes on for once the script's last step is replayed, for its effects to show.
constexpr double k_tailSeconds = 0.5;
// The tail goes on while a ray cast the script asked for waits on blocks still streaming (its
// pass repeats at each draw until they are cached), for up to this much of the wall clock: a
// run's frames may be quicker than the blocks' reads.
constexpr double k_castWaitSeconds = 20.0;

bool CastPending(Core& core) {
    VoxelProject* project = core.GetCurrentProject();
    return project && project->GetOctreeDriver().GetGetIntenVsDis();
}

// The script's clock advances this much per frame: a sixtieth of a second, or what
// QVISTOR_CONTROLLER_STEP gives (up to a tenth). A coarser step replays the same script in
// fewer frames (a test's run on a software renderer costs its frames' drawing). "0" or "wall"
// gives 0: the script follows the wall clock, as a live session would, however long frames take.
// The step is printed: a check of what a run did per frame reads it.
double ScriptStepSeconds() {
    const char* wanted = std::getenv("QVISTOR_CONTROLLER_STEP");
    double seconds = k_stepSeconds;
    if (wanted && (std::string_view(wanted) == "wall" || std::string_view(wanted) == "0")) {
        printf("Controller script step: wall clock\n");
        return 0.0;
    }
    if (wanted && *wanted) {
        char* end = nullptr;
        const double given = std::strtod(wanted, &end);
        if (end == wanted || *end != '\0' || !(given >= 0.001 && given <= 0.1))
            fprintf(stderr,
                    "qvistor: QVISTOR_CONTROLLER_STEP \"%s\" is no step from 0.001 to 0.1 seconds nor \"wall\"; kept %g\n",
                    wanted, k_stepSeconds);
        else
            seconds = given;
    }
    printf("Controller script step: %.9g s\n", seconds);
    return seconds;
}

void PrintMatrix(const char* what, const glm::mat4& m) {
    printf("%s:", what);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) printf(" %.6f", m[c][r]);
    printf("\n");
}

void PrintRect(const char* what, int view, const std::string& name, const KZ::GUIElement& element) {
    const KZ::GUIRect rect = element.GetRect();
    printf("%s %d %s %.6f %.6f %.6f %.6f\n", what, view, name.c_str(), rect.left, rect.top, rect.right, rect.bottom);
}

// Where the tracked space stands in the world: the world transform turns, then offsets, what
// the back end reports in engine space.
glm::mat4 TrackingToWorld(Core& core) {
    const KZ::VRWorldTransform* world = core.GetVRWorldTransform();
    const glm::mat4 toWorld = world ? glm::translate(glm::mat4(1.0f), world->GetOffset()) * world->GetWorldMatrix() : glm::mat4(1.0f);
    return toWorld * KZ::VR::k_trackingToWorld;
}

// Where the bands and their controls stand, for a script that aims at them.
void PrintPlacement(Core& core) {
    VirtualDisplay* display = core.GetVirtualDisplay();
    MenuStateMachine* menus = core.GetMenuStateMachine();
    if (!display || !menus) return;
    if (BaseProject* project = core.GetProject(); project && project->GetTransformation())
        PrintMatrix("Project transform", project->GetTransformation()->GetTransform());
    PrintMatrix("Display transform", display->GetDisplayTransform());
    PrintMatrix("Tracking to world", TrackingToWorld(core));
    const VirtualDisplayLayout& layout = display->GetLayout();
    for (int view = 0; view < 4; ++view)
        printf("View %d: aspect %.6f, band radius %.6f half height %.6f half angle %.6f, target %d x %d, %s\n", view,
               layout.GetViewAspect(view), layout.GetBandSize(view).x, layout.GetBandSize(view).y,
               layout.GetBandAngle(view), layout.GetTargetSize(view).x, layout.GetTargetSize(view).y,
               display->IsViewVisible(view) ? "shown" : "hidden");
    if (KZ::GUIElement* list = menus->GetToolList())
        for (size_t i = 0; i < list->GetChildCount(); ++i)
            if (auto* button = dynamic_cast<KZ::GUIButton*>(list->GetChild(i)))
                PrintRect("Control", 1, button->GetArgument(), *button);
    if (KZ::GUIElement* menu = menus->GetToolMenu())
        for (const char* name : {"UserContentRight", "UserContentLeft"})
            if (KZ::GUIElement* content = menu->FindElement(name)) PrintRect("Control", 2, name, *content);
    // The project list on the main view: its scrolling window and its cards.
    if (const auto* list = dynamic_cast<const MainMenuState*>(menus->GetCurrentState())) {
        if (const KZ::GUIScrollWindow* scroll = list->GetScrollList()) PrintRect("Control", 0, "ScrollList", *scroll);
        for (const KZ::GUIElement* card : list->GetCards()) PrintRect("Control", 0, "Card:" + card->GetName(), *card);
    }
    if (KZ::GUIElement* wrist = menus->GetWristMenuRoot())
        for (int k = 0; k < 4; ++k)
            if (KZ::GUIElement* box = wrist->FindElement("Checkbox" + std::to_string(k)))
                PrintRect("Control", 3, box->GetName(), *box);
    fflush(stdout);
}

// The volume menu's tablet switch, once the menu is open, for a script that clicks it.
void PrintMenuControls(Core& core) {
    MenuStateMachine* menus = core.GetMenuStateMachine();
    MenuState* state = menus ? menus->GetCurrentState() : nullptr;
    KZ::GUIElement* root = state ? state->GetRoot() : nullptr;
    if (KZ::GUIElement* tablet = root ? root->FindElement("TabletIconBorder") : nullptr)
        PrintRect("Control", 0, "TabletIconBorder", *tablet);
}

// Where each hand's pointer (the ray its lasers are drawn along) meets the menus at the end,
// and where each open radial menu stands: what another user's mirror of them must show.
void PrintMenuPointers(Core& core) {
    VirtualDisplay* display = core.GetVirtualDisplay();
    const ToolchainManager* tools = core.GetToolchainManager();
    if (!display || !tools) return;
    for (int hand = 0; hand < 2; ++hand) {
        const KZ::VR::IControllerPtr& controller = tools->GetController(hand);
        if (!controller) continue;
        const PointerRay ray = GetPointerRay(*controller, core.GetVRWorldTransform());
        const MenuViewIntersection hit = display->GetIntersection(ray.origin, ray.direction, hand);
        if (hit.distance > 0.0f) {
            const glm::vec3 at = ray.origin + hit.distance * ray.direction;
            printf("Menu pointer %s: view %d at %.6f %.6f %.6f\n", hand == 0 ? "right" : "left", hit.view, at.x, at.y, at.z);
        }
        if (display->IsViewVisible(hand == 0 ? 5 : 4)) {
            const glm::vec3 at(display->GetRadialTransform(hand == 0)[3]);
            printf("Radial menu %s: at %.6f %.6f %.6f\n", hand == 0 ? "right" : "left", at.x, at.y, at.z);
        }
    }
}

// The tablet's screen where its three tabs and its page stand (pixels of its target, rows
// from the top), for a picture check against the layout.
void PrintTabletTab(Tablet& tablet) {
    std::vector<uint8_t> pixels;
    if (!tablet.GetScreen().ReadPixels(pixels)) return;
    const glm::ivec2 size = tablet.GetScreen().GetSize();
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * size.x + x) * 4];
        printf(" %d %d %d", p[0], p[1], p[2]);
    };
    printf("Tablet tab %s:", tablet.GetCurrentTab().c_str());
    for (int t = 0; t < 3; ++t) at(t * size.x / 3 + 10, 10);
    // The page's right edge, clear of texts and controls.
    at(static_cast<int>(0.04 * size.x + 0.97 * 0.92 * size.x), static_cast<int>(0.19 * size.y + 0.5 * 0.77 * size.y));
    printf("\n");
}

int PaintedBoardPixels(const Tablet& tablet) {
    const std::vector<uint8_t>& image = tablet.GetBoardImage();
    int painted = 0;
    for (size_t i = 3; i < image.size(); i += 4) painted += image[i] != 0;
    return painted;
}

// The board's painted pixels as runs per row ("y: x0-x1 ..."), after it last changed.
void PrintTabletBoard(const Tablet& tablet) {
    const std::vector<uint8_t>& image = tablet.GetBoardImage();
    const WhiteboardCanvas* canvas = tablet.GetCanvas();
    if (!canvas) return;
    const glm::ivec2 size = canvas->GetSize();
    if (image.size() != static_cast<size_t>(size.x) * size.y * 4) {
        printf("Tablet board: not read back\n");
        return;
    }
    int painted = 0;
    for (int y = 0; y < size.y; ++y) {
        bool open = false;
        for (int x = 0; x <= size.x; ++x) {
            const bool on = x < size.x && image[(static_cast<size_t>(y) * size.x + x) * 4 + 3] != 0;
            if (on && !open) printf("Tablet board row %d: %d-", y, x);
            if (!on && open) printf("%d\n", x - 1);
            painted += on;
            open = on;
        }
    }
    printf("Tablet board: %d painted pixels\n", painted);
}

}  // namespace

KZ::Result<std::string> ReadControllerScriptFile(const std::string& path) {
    constexpr size_t k_limit = 4u << 20;
    // A FIFO or a device would block the start (no signal ends the wait): regular files only.
    uint64_t size = 0;
    std::string error;
    std::FILE* file = Platform::OpenRegularFile(path, size, error);
    if (!file) return KZ::Status::IOError("cannot read the controller script " + path + " (" + error + ")");
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= k_limit) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return KZ::Status::IOError("cannot read the controller script " + path);
    if (text.size() > k_limit)
        return KZ::Status::InvalidArgument("the controller script " + path + " is larger than 4 MiB");
    return text;
}

bool RunControllerScript(ExecutionDriver& driver, const std::string& scriptText, int frames,
                         const std::string& screenshot, bool printProjection, bool frameTimes, bool inRoom) {
    Core& core = *driver.GetApp()->GetCorePointer();
    VRSelector* selector = core.GetVRSelector();
    if (!selector) {
        return StepFailed(Refusal("--controllers needs the engine's window"));
    }
    // The runtime outlives the back end that uses it: the desktop is back before it goes.
    OpenVR::ScriptedRuntime runtime;
    // Each eye as large as the window, whose mirror shows eye 0 (a small eye would show the
    // menus and the laser dot as a few coarse blocks).
    const KZ::ScreenBufferSizes& window = driver.GetApp()->GetScreenViewportSize();
    if (window.m_framebufferWidth > 0 && window.m_framebufferHeight > 0) {
        runtime.m_renderWidth = static_cast<uint32_t>(window.m_framebufferWidth);
        runtime.m_renderHeight = static_cast<uint32_t>(window.m_framebufferHeight);
    }
    OpenVR::Runtime* previous = OpenVR::SetRuntime(&runtime);
    OpenVR::ControllerScriptPlayer player(runtime, OpenVR::ParseControllerScript(scriptText));
    player.Begin();
    if (const MenuStateMachine* menus = core.GetMenuStateMachine(); menus && core.GetVirtualDisplay())
        player.SetAimResolver(MakeControlAim(*menus, *core.GetVirtualDisplay(), core.GetVRWorldTransform()));
    const bool entered = selector->TrySetState(VRSelector::k_openVR);
    printf("OpenVR: %s\n", entered ? "entered" : selector->GetStatusText().c_str());
    fflush(stdout);
    // The frames step by the script's clock, so that a held button lasts as long for the tools
    // as the script says however long a frame takes to draw (a step of 0: the wall clock's).
    const double step = ScriptStepSeconds();
    driver.SetFixedStep(step);
    const auto started = std::chrono::steady_clock::now();
    PanelReporter panels(core);
    CaptureCheck captures(screenshot);
    if (entered) {
        int frame = 0;
        int after = 0;
        bool placed = false;
        bool tabletShown = false;
        std::string tabletTab;
        int boardReadbacks = 0;
        int promptFrames = 0;
        const int tailFrames = step > 0.0 ? static_cast<int>(std::ceil(k_tailSeconds / step - 1e-9)) : 0;
        double endedAt = -1.0;  // the script's time when its last step was replayed
        std::chrono::steady_clock::time_point endedWall;
        bool tailDone = false;
        double now = 0.0;
        std::vector<double> milliseconds;
        while (!driver.IsGoingToExit() && (frames > 0 ? frame < frames : !tailDone)) {
            // The room's other engines live on the wall clock: a script run ahead of it would
            // leave them less time to hear of each step.
            if (inRoom && step > 0.0)
                std::this_thread::sleep_until(started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(frame * step)));
            now = step > 0.0 ? frame * step
                             : std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (!player.Advance(now) && frames == 0) {
                ++after;
                if (endedAt < 0.0) endedAt = now, endedWall = std::chrono::steady_clock::now();
                tailDone = step > 0.0 ? after >= tailFrames : now - endedAt >= k_tailSeconds;
                if (tailDone && CastPending(core) &&
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - endedWall).count() < k_castWaitSeconds)
                    tailDone = false;
            }
            // The script's menu actions reach the VR selector as its panel's clicks do.
            for (const std::string& action : player.TakeMenuActions()) {
                MenuEvent event;
                event.action = action;
                selector->EventReceiver_OnEvent(event);
            }
            const auto frameStart = std::chrono::steady_clock::now();
            driver.Update();
            if (frameTimes)
                milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
            ++frame;
            panels.Frame(frame);
            captures.Frame(*driver.GetApp());
            // Placed at the first draw with a menu open; laid out by the next update.
            if (!placed && frame == 3) {
                PrintPlacement(core);
                placed = true;
            }
            if (Tablet* tablet = core.GetTablet(); tablet && tablet->IsShown()) {
                if (!tabletShown) PrintMatrix("Tablet transform", tablet->GetTransform());
                if (!tabletShown || tablet->GetCurrentTab() != tabletTab) PrintTabletTab(*tablet);
                tabletTab = tablet->GetCurrentTab();
                tabletShown = true;
            }
            // Where the prompt's options float, once they are placed (the frame after it shows):
            // a script can take one with the grip.
            if (const ConfirmationPrompt* prompt = core.GetConfirmationPrompt()) {
                promptFrames = prompt->IsShown() ? promptFrames + 1 : 0;
                // The world may have moved since the start (a room's place): said again with them.
                if (promptFrames == 2) PrintMatrix("Tracking to world", TrackingToWorld(core));
                for (int option = 0; promptFrames == 2 && option < ConfirmationPrompt::k_optionCount; ++option) {
                    // The third option floats only where a caller named it.
                    if (option == 2 && (prompt->GetOptionText(option).empty() || !prompt->GetOptionObject(option)))
                        continue;
                    const glm::vec3 at = prompt->GetOptionObject(option)->m_position;
                    printf("Prompt option %d \"%s\": %.6f %.6f %.6f\n", option, prompt->GetOptionText(option).c_str(), at.x,
                           at.y, at.z);
                }
            }
            // Each time the board was read back (after it changed): how much of it is painted.
            if (const Tablet* tablet = core.GetTablet(); tablet && tablet->GetBoardReadbacks() != boardReadbacks) {
                boardReadbacks = tablet->GetBoardReadbacks();
                printf("Tablet board changed: %d painted pixels\n", PaintedBoardPixels(*tablet));
            }
        }
        captures.End(*driver.GetApp());
        printf("Controller script clock: %.3f s over %d frames\n", now, frame);
        if (inRoom)
            printf("Controller script wall time: %.3f s\n",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        PrintMenuControls(core);
        panels.PrintMute();
        if (const Tablet* tablet = core.GetTablet()) {
            printf("Tablet: %s, tab %s\n", tablet->IsShown() ? "shown" : "hidden", tablet->GetCurrentTab().c_str());
            PrintTabletBoard(*tablet);
        }
        if (const ToolchainManager* tools = core.GetToolchainManager())
            printf("Tools: right %s, left %s\n", tools->GetRightToolName().empty() ? "none" : tools->GetRightToolName().c_str(),
                   tools->GetLeftToolName().empty() ? "none" : tools->GetLeftToolName().c_str());
        if (const ToolchainManager* tools = core.GetToolchainManager()) {
            auto name = [](const ToolchainPtr& tool) { return tool ? tool->GetName() : std::string("none"); };
            printf("Previous tools: right %s, left %s\n", name(tools->GetPreviousTool(true)).c_str(),
                   name(tools->GetPreviousTool(false)).c_str());
            printf("Remote hands drawn: %d\n", tools->GetRemoteHandsDrawn());
            // Where each hand's controller model stood in the room at the last frame, and
            // whether its outline was on: what a picture of the hand shows where.
            for (const bool right : {true, false}) {
                const DefaultToolScene* scene = tools->GetTool(right) ? tools->GetTool(right)->GetScene() : nullptr;
                const KZ::SceneNode* model = scene ? scene->GetControllerModel() : nullptr;
                if (!model || model->m_localMatrix.empty()) continue;
                PrintMatrix(right ? "Right controller model at the end" : "Left controller model at the end",
                            model->m_localMatrix.front());
                printf("%s controller outline: %s\n", right ? "Right" : "Left", scene->IsHighlighted() ? "on" : "off");
            }
        }
        // What the engine asked of the runtime's haptics.
        for (const OpenVR::ScriptedRuntime::Pulse& pulse : runtime.m_pulses)
            printf("Haptic pulse: device %u axis %u %u us\n", pulse.device, pulse.axis, unsigned(pulse.microseconds));
        if (const VirtualDisplay* display = core.GetVirtualDisplay()) PrintMatrix("Display transform at the end", display->GetDisplayTransform());
        // A room may place the tracked space anew once the user has a slot.
        PrintMatrix("Tracking to world at the end", TrackingToWorld(core));
        if (const BaseProject* project = core.GetProject())
            if (const CountingPointManager* points = project->GetCountingPointManager()) {
                printf("Counting points: %s\n", points->GetShowCount() ? "shown" : "hidden");
                // Each point where the run left it (project coordinates), read-only runs too.
                for (const CountingPointManager::ColorPoint& point : points->GetPoints())
                    printf("Counting point: %s %.6f %.6f %.6f\n", CountingPointManager::GetColorNameByID(point.color).c_str(),
                           point.position.x, point.position.y, point.position.z);
                // The automatic count the counting panel started: what it counted with and
                // the points it left (all of them once it is done).
                if (const VoxelProject* voxels = core.GetCurrentProject(); voxels && voxels == project)
                    if (const std::shared_ptr<AutoCounter> counter = voxels->GetAutoCounter()) {
                        printf("Automatic count: %s, %s, %d points\n", counter->IsDone() ? "done" : "running",
                               DescribeAutoCount(*counter).c_str(), points->GetTempPointCount());
                        for (const glm::vec3& p : points->GetTempPoints())
                            printf("Automatic count point: %g %g %g\n", p.x, p.y, p.z);
                    }
                // The proofreading the counting panel set up or started.
                if (const CountProofreader* proofreader = project->GetCountProofreader())
                    printf("Counting proofreading: %s, %zu regions, stride %d\n", points->GetState() == 1 ? "running" : "idle",
                           proofreader->GetRegions().size(), proofreader->GetStride());
            }
        // What the annotation tools left: measurements, decorations, labels and strokes.
        if (const BaseProject* project = core.GetProject()) {
            if (const MeasuringToolManager* m = project->GetMeasuringToolManager()) {
                printf("Measurements: %zu lengths, %zu angles, %s mode\n", m->GetLengthMeasurements().size(),
                       m->GetAngleMeasurements().size(), m->GetIsAngleMode() ? "angle" : "distance");
                for (const std::vector<MeasuringToolManager::Anchor>& anchors : m->GetLengthMeasurements()) {
                    std::string at = "Length at:";
                    for (const MeasuringToolManager::Anchor& anchor : anchors) {
                        char xyz[96];
                        snprintf(xyz, sizeof xyz, " %g %g %g;", anchor.position.x, anchor.position.y, anchor.position.z);
                        at += xyz;
                    }
                    printf("%s\n", at.c_str());
                }
                for (const MeasuringToolManager::AngleAnchor& a : m->GetAngleMeasurements())
                    printf("Angle at: vertex %g %g %g ends %g %g %g; %g %g %g\n", a.position.x, a.position.y, a.position.z,
                           a.ref1.x, a.ref1.y, a.ref1.z, a.ref2.x, a.ref2.y, a.ref2.z);
            }
            if (const DecoratorToolManager* d = project->GetDecoratorToolManager()) {
                printf("Decorations: %zu arrows, %zu boxes\n", d->GetArrowContainer().size(), d->GetBoxContainer().size());
                // Where each one stands in project coordinates and its colour, so that a picture can
                // be checked against a projection of them.
                for (const DecoratorToolManager::Arrow& a : d->GetArrowContainer())
                    printf("Arrow: tip %g %g %g tail %g %g %g colour %d %d %d\n", a.a.x, a.a.y, a.a.z, a.b.x, a.b.y,
                           a.b.z, a.color.r, a.color.g, a.color.b);
                for (const DecoratorToolManager::Box& b : d->GetBoxContainer())
                    printf("Box: %g %g %g - %g %g %g colour %d %d %d\n", b.min.x, b.min.y, b.min.z, b.max.x, b.max.y,
                           b.max.z, b.color.r, b.color.g, b.color.b);
            }
            if (const LabelManager* l = project->GetLabelManager()) {
                printf("Labels placed: %zu\n", l->GetInstances().size());
                for (const LabelManager::LabelInstance& label : l->GetInstances())
                    printf("Label: \"%s\" at %g %g %g size %g\n", label.text.c_str(), label.position.x, label.position.y,
                           label.position.z, label.scale);
            }
        }
        if (DrawingManager* drawings = core.GetDrawingManager())
        {
            printf("Strokes: %zu drawn, %zu undone\n", drawings->GetLocalStrokes().size(), drawings->GetUndoBuffer().size());
            std::string nodes = "Stroke nodes:";
            for (const DrawingManager::Stroke& stroke : drawings->GetLocalStrokes()) nodes.append(" ").append(std::to_string(stroke.size()));
            printf("%s\n", nodes.c_str());
            for (const DrawingManager::Stroke& stroke : drawings->GetLocalStrokes()) {
                std::string at = "Stroke at:";
                for (const DrawingNode& node : stroke) {
                    char xyz[96];
                    snprintf(xyz, sizeof xyz, " %g %g %g;", node.position.x, node.position.y, node.position.z);
                    at += xyz;
                }
                if (!stroke.empty())
                    printf("%s colour %g %g %g size %g\n", at.c_str(), stroke.front().color.r, stroke.front().color.g,
                           stroke.front().color.b, stroke.front().size);
            }
        }
        // The stored cut planes of the current project (the cut-plane tool's work).
        if (VoxelProject* current = core.GetCurrentProject()) {
            for (const glm::vec4& plane : current->GetOctreeDriver().GetCutPlaneList())
                if (plane != glm::vec4(0.0f)) printf("Cut plane: %g %g %g %g\n", plane.x, plane.y, plane.z, plane.w);
            printf("Current cut plane: %d\n", current->GetOctreeDriver().GetCutplaneIndex());
        }
        // The rows of the right hand's cut-plane panel, as the menus' controls are printed.
        if (const ToolchainManager* tools = core.GetToolchainManager())
            if (const ToolchainPtr& tool = tools->GetTool(true))
                if (const auto* menu = dynamic_cast<const CutPlaneToolMenuHandler*>(tool->GetMenuHandler());
                    menu && menu->GetRoot())
                    if (KZ::GUIElement* list = menu->GetRoot()->FindElement("cut_list_container"))
                        list->ForEachChild([](KZ::GUIElement& row) {
                            for (int i = 0; i < CutPlaneToolMenuHandler::k_planeCount; ++i)
                                if (KZ::GUIElement* b = row.FindElement("item_root_" + std::to_string(i))) {
                                    PrintRect("Control", 2, b->GetName(), *b);
                                    if (KZ::GUIElement* d = row.FindElement("delete_item"))
                                        PrintRect("Control", 2, "delete_item_" + std::to_string(i), *d);
                                }
                        });
        // The region the hands drew (the region tool's work), and its mask id.
        if (VoxelProject* current = core.GetCurrentProject())
            if (const ROIManager* roi = current->GetROIManager(); roi && roi->GetIsRoiDrawn())
                printf("Region box: %g %g %g - %g %g %g, %s, mask %d, mode %d, selected %d\n", roi->GetMin().x,
                       roi->GetMin().y, roi->GetMin().z, roi->GetMax().x, roi->GetMax().y, roi->GetMax().z,
                       roi->GetLocked() ? "locked" : "unlocked", int(roi->GetMaskID()), roi->GetMaskEditMode(),
                       roi->GetSelectedRoiID());
        if (const ToolchainManager* tools = core.GetToolchainManager())
            if (const RoiToolLogic* logic = tools->GetTool(true) ? tools->GetTool(true)->GetComponent<RoiToolLogic>() : nullptr)
                printf("Region strokes: %d, the last at %g %g %g radius %g\n", logic->GetStrokeCount(),
                       logic->GetLastStroke().centre.x, logic->GetLastStroke().centre.y,
                       logic->GetLastStroke().centre.z, logic->GetLastStroke().radius);
        // The right hand's region panel: its tab and held buttons, and its list rows, as the
        // menus' controls are printed.
        if (const ToolchainManager* tools = core.GetToolchainManager())
            if (const ToolchainPtr& tool = tools->GetTool(true))
                if (const auto* menu = dynamic_cast<const RoiToolMenuHandler*>(tool->GetMenuHandler());
                    menu && menu->GetRoot()) {
                    KZ::GUIElement* root = menu->GetRoot();
                    for (const char* name : {"generalTab", "meshesTab", "segmentationTab", "launch_countdown_button",
                                             "launch_supervoxel_button", "trim_mask_button", "roi_reset_button"})
                        if (KZ::GUIElement* e = root->FindElement(name)) PrintRect("Control", 2, name, *e);
                    for (const char* list : {"roi_list_container", "mask_list_container"})
                        if (KZ::GUIElement* rows = root->FindElement(list))
                            rows->ForEachChild([](KZ::GUIElement& row) {
                                for (const char* kind : {"item_root", "mask_root"})
                                    row.ForEachChild([&](KZ::GUIElement& e) {
                                        const std::string prefix = std::string(kind) + "_";
                                        if (e.GetName().rfind(prefix, 0) != 0) return;
                                        const std::string id = e.GetName().substr(prefix.size());
                                        PrintRect("Control", 2, e.GetName(), e);
                                        const char* del = std::string(kind) == "item_root" ? "delete_item" : "delete_mask";
                                        if (KZ::GUIElement* d = row.FindElement(del))
                                            PrintRect("Control", 2, std::string(del) + "_" + id, *d);
                                    });
                            });
                    printf("Region panel: tab %d\n", menu->GetCurrentTab());
                }
        // What the region tool's controller display reads.
        if (const ToolchainManager* tools = core.GetToolchainManager()) {
            const ToolchainPtr& right = tools->GetTool(true);
            if (const auto* scene = right ? dynamic_cast<const RoiToolScene*>(right->GetScene()) : nullptr) {
                std::string lines;
                for (const std::string& line : scene->GetDisplayLines()) lines += (lines.empty() ? "" : " | ") + line;
                printf("Region display: %s\n", lines.c_str());
            }
        }
        PrintMeshesAtTheEnd(core);
        // The skeleton tracing tool's state (its work is the project's skeleton).
        if (const ToolchainManager* tools = core.GetToolchainManager())
            if (const SWCToolLogic* swc = tools->GetTool(true) ? tools->GetTool(true)->GetComponent<SWCToolLogic>() : nullptr)
                printf("Skeleton tool: mode %d, type %d, current %lld, radius %g, snapped %g %g %g, Sholl spacing %g\n",
                       int(swc->GetMode()), swc->GetSWCType(), (long long)swc->GetCurrentVertex(), swc->GetRadius(),
                       swc->GetSnappedPosition().x, swc->GetSnappedPosition().y, swc->GetSnappedPosition().z,
                       core.GetProject() && core.GetProject()->GetSWCManager() ? core.GetProject()->GetSWCManager()->GetShollRadius() : 0.0f);
        PrintProbeTools(core);
        PrintSharingTools(core);
        PrintKeyFrames(core);
        PrintControllerDisplays(core, screenshot);
        PrintOnionMenu(core);
        PrintPlotTool(core);
        PrintMeshTools(core);
        PrintTransformTool(core);
        if (const Wristwatch* watch = core.GetWristwatch()) PrintMatrix("Wristwatch at the end", watch->GetTransform());
        // The open project's pose and its meshes' set transform (the transformation tool's work),
        // and the right hand's frame in the room, from which a grab's result follows.
        if (const VoxelProject* open = BaseProject::ToVoxelProject(core.GetProject()); open && open->GetTransformation()) {
            PrintMatrix("Project model matrix at the end", open->GetTransformation()->GetModelMatrix());
            const aabbf box = open->GetTransformation()->GetBounds();
            printf("Project box: %.6f %.6f %.6f %.6f %.6f %.6f\n", box.min.x, box.min.y, box.min.z, box.max.x, box.max.y,
                   box.max.z);
            if (const std::shared_ptr<MeshSet> meshes = open->GetMeshSetPtr())
                PrintMatrix("Mesh set transform at the end", meshes->GetTransform());
        }
        if (const ToolchainManager* tools = core.GetToolchainManager(); tools && core.GetVRWorldTransform()) {
            if (const KZ::VR::IControllerPtr& hand = tools->GetController(0)) {
                const KZ::VRWorldTransform& world = *core.GetVRWorldTransform();
                glm::mat4 frame = world.TransformMatrix(glm::mat4(glm::mat3(hand->GetOrientation())));
                frame[3] = glm::vec4(world.TransformPoint(hand->GetPosition()), 1.0f);
                PrintMatrix("Right hand frame at the end", frame);
            }
        }
        // How the window's mirror showed the room last: where a picture of it shows what.
        if (KZ::VR::IVRBackend* backend = driver.GetApp()->GetVRBackend()) {
            PrintMatrix("Eye 0 world to clip at the end", driver.GetApp()->GetViewWorldToClip(0));
            printf("Mirror: %s\n", backend->GetSplitEye() ? "both eyes side by side" : "eye 0 across the window");
        }
        // Where the user stands after the script: the world turn and offset and the centre.
        if (const KZ::VRWorldTransform* world = core.GetVRWorldTransform()) {
            const glm::vec3 centre = world->GetTransformedCenter();
            printf("World at the end: angle %.6f offset %.6f %.6f %.6f centre %.6f %.6f %.6f\n", world->GetRotation(),
                   world->GetOffset().x, world->GetOffset().y, world->GetOffset().z, centre.x, centre.y, centre.z);
            // The right hand's pointer in the scene: its tip and where it points.
            const ToolchainManager* tools = core.GetToolchainManager();
            if (const KZ::VR::IControllerPtr& hand = tools ? tools->GetController(0) : nullptr) {
                const glm::vec3 tip = world->TransformPoint(hand->GetTipPosition());
                const glm::vec3 towards = -glm::vec3(world->TransformMatrix(hand->GetPoseMatrix())[2]);
                printf("Right pointer at the end: %.6f %.6f %.6f towards %.6f %.6f %.6f\n", tip.x, tip.y, tip.z, towards.x,
                       towards.y, towards.z);
            }
        }
        // Where the right hand's menu pointer ended (its laser's length), the project list's
        // scroll position and the open project.
        if (const ToolchainManager* tools = core.GetToolchainManager())
            printf("Right menu pointer at the end: distance %.6f, view %d\n", tools->GetMenuAction(0).GetPointedDistance(),
                   tools->GetMenuAction(0).GetLastHit().view);
        if (const MenuStateMachine* menus = core.GetMenuStateMachine())
            if (const auto* list = dynamic_cast<const MainMenuState*>(menus->GetCurrentState()); list && list->GetScrollList())
                printf("Project list scroll at the end: %.6f\n", list->GetScrollList()->GetScrollPosition());
        if (const BaseProject* project = core.GetProject()) printf("Open project at the end: %s\n", project->GetProjectName().c_str());
        // How often the volume was cast anew, and how often its last picture served again.
        if (VoxelProject* open = BaseProject::ToVoxelProject(core.GetProject()))
            printf("Volume draws: %lld cast, %lld reused\n", static_cast<long long>(open->GetOctreeDriver().GetCastDrawCount()),
                   static_cast<long long>(open->GetOctreeDriver().GetReusedDrawCount()));
        if (const Tutorial* tutorial = core.GetTutorial())
            printf("Tutorial: %s, step %d\n", tutorial->IsRunning() ? "running" : "stopped", tutorial->GetCurrentStep());
        printf("Ran %d frames\n", frame);
        if (frameTimes) {
            // Frame i replays the script at i steps; its time covers the update and the draw.
            std::string line = "Frame milliseconds, a frame every " + std::to_string(step) + " s of the script:";
            char value[32];
            for (const double ms : milliseconds) {
                std::snprintf(value, sizeof value, " %.2f", ms);
                line += value;
            }
            printf("%s\n", line.c_str());
        }
    }
    // The picture of the last frame, as the window's mirror shows eye 0, with the matrices it
    // was drawn with.
    bool pictured = true;
    if (entered && !screenshot.empty()) {
        const KZ::Status written = WriteWindowPicture(driver, screenshot);
        pictured = written.IsOk() || StepFailed(written);
        const VoxelProject* open = BaseProject::ToVoxelProject(core.GetProject());
        if (printProjection && open && open->GetTransformation()) {
            const glm::mat4 worldToClip = driver.GetApp()->GetViewWorldToClip(0);
            PrintMatrix("Project to clip", worldToClip * open->GetTransformation()->GetModelMatrix());
            PrintMatrix("World to clip", worldToClip);
        }
    }
    // A picture the script asked for and did not get fails the run, as the window's does.
    const KZ::Status told = entered ? panels.End(screenshot) : KZ::Status::Ok();
    if (!told.IsOk()) StepFailed(told);
    // Last: the ray test moves the menus' cursors, which the pictures above show.
    if (entered) PrintMenuPointers(core);
    driver.SetFixedStep(0.0);
    selector->SetDesktop();
    OpenVR::SetRuntime(previous);
    fflush(stdout);
    return entered && pictured && told.IsOk() && captures.AllWritten();
}

}  // namespace QvApp
