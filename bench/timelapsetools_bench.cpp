// The per-frame update of the point tracer, onion tracker, coordinate, proofread and
// multivariate data tools on a headless ten-frame project with 50 onion series and 7 traces of
// 10 points, the hand moving each frame: microseconds a frame and heap allocations once warm,
// against the plain tool of the same framework (scene and devices only) in the same run. And
// the controller displays' texts made each frame against formatting the same texts with
// snprintf alone. Then, with an OpenGL context (xvfb-run), the coordinate and tracer displays
// redrawn as the tools redraw them when their texts change (the frame's update included)
// against the text engine drawing the very same texts into a display-sized target. Median and
// spread (10th to 90th percentile); the machine's load is printed.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocationcounter.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/controllerdisplay.h"
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"
#include "toolchain/components/coordinatetool/coordinatetoolregistration.h"
#include "toolchain/components/multivariatetool/multivariatetoolregistration.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolregistration.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/components/pointtracertool/pointtracertoolregistration.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/components/proofreadtool/proofreadtoolregistration.h"
#include "toolchain/toolfactory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Becomes LoggingFunc in main, so log calls made inside the timed stretches are dropped without
// their arguments being formatted.
void Silent(const char*, va_list) {}

// Summarise fills this by position, so the order median, low, high has to stay as it is.
struct Spread {
    double median, low, high;
};

// Sorts its own copy, so the caller's samples keep their order. Each quantile is an actual sample,
// its index cut down rather than interpolated: of 7 values the median is index 3, the low one
// index 0 (0.6) and the high one index 5 (5.4), so the largest is left out. Needs at least one
// value, since size() - 1 wraps round on an empty vector.
Spread Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

// A controller without a device behind it. Axes and buttons stay as the constructor set them, so
// between frames nothing but the position moves and each tool meets the same input.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("bench", 1) {
        m_axes = {glm::vec2(0.6f, 0.6f), glm::vec2(0.5f, 0.0f)};  // pad touched off centre, trigger half pulled
        m_buttons = {0, 0, 0, 1, 0};
        SetRightHand(true);
    }
    // Moves the hand without turning it, which keeps the offset from hand to tip constant; the
    // loops that place the tip on a given point rely on that.
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// Gives the project a world state and a multiplayer client of its own. m_client is built from the
// address of m_world, so m_world must stay declared first: members are built in that order and
// destroyed in reverse.
class Session : public EmptyProjectSession {
public:
    Session() : m_client(&m_world) { m_world.Reset(); }
    StateSync::WorldState* GetWorldState() override { return &m_world; }
    MultiplayerClient* GetMultiplayerClient() override { return &m_client; }
    StateSync::WorldState m_world;
    MultiplayerClient m_client;
};

class Project : public VoxelProject {
public:
    using VoxelProject::VoxelProject;
    // Pins the project to frame 3 of 10 without any volume data loaded. The count matches the
    // frames 0 to 9 for which main inserts trace points; change the two together.
    bool GetTimeFrame(int& current, int& count) override {
        current = 3;
        count = 10;
        return true;
    }
};

// The displays' redraws a second: the tool's frame with its display drawn (the texts change
// every frame) against the text engine drawing the texts the tool drew, alternating rounds.
bool BenchDisplayRedraws(ToolFactory& factory, ProjectToolServices& services, const std::shared_ptr<Hand>& hand,
                         const std::vector<glm::vec3>& tips) {
    KZ::GLWindowSettings settings;
    settings.width = 256;
    settings.height = 128;
    // Kept to the end of the program: the tools' display textures go with the context.
    static std::unique_ptr<KZ::GLWindow> window;
    window = KZ::GLWindow::Create(settings);
    // Having no context counts as success: the headless figures are already printed by then, and
    // main still exits with 0. Missing fonts, further down, make it exit with 1.
    if (!window) {
        std::printf("display redraws: no OpenGL context (run under xvfb-run)\n");
        return true;
    }
    window->MakeCurrent();
    KZ::FontList fonts;
    if (KZ::ReadFontListFile("fonts/fonts.xml", fonts) != KZ::FontListError::None) {
        std::printf("display redraws: the fonts of data.kz are missing (run in the build folder)\n");
        return false;
    }
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    // Typefaces first, then the styles made from them; the reference loop later looks the styles
    // up by name through GetFontIndex.
    engine.Init(fonts.typefaces);
    for (const KZ::FontStyleEntry& style : fonts.styles) engine.AddFontStyle(style.name, style.height, style.stroke, style.shadow);
    KZ::Shader shader;
    shader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle());
    engine.SetShader(&shader);
    LabelTextureFactory labels;
    labels.Init();
    std::vector<std::vector<DisplayText>> drawn;
    // Stands between the tools and the real drawing. Each redraw is noted before it is drawn, so
    // `drawn` gives both the number of redraws and the very texts the reference has to repeat. The
    // copy of the lines is part of the tools' time.
    services.drawDisplay = [&](std::shared_ptr<KZ::Texture> reuse, const std::vector<DisplayText>& lines, glm::ivec2 size) {
        drawn.push_back(lines);
        return DrawDisplayLines(labels, std::move(reuse), lines, size);
    };
    KZ::RenderTarget target;
    target.Init(ControllerDisplay::k_width, ControllerDisplay::k_height, false, true, true, false);
    constexpr int k_redraws = 300;
    for (const char* name : {"CoordinateTool", "PointTracerTool"}) {
        ToolchainPtr tool = factory.FindTool(name);
        tool->m_controller = hand;
        tool->GetDevices()->SetControllers({hand}, nullptr, hand);
        // Null for the coordinate tool, whose reading changes with the tip's position alone; the
        // tracer needs a new colour each frame for its text to change.
        auto* tracer = dynamic_cast<PointTracerToolScene*>(tool->GetScene());
        std::vector<double> ours, theirs;
        for (int round = 0; round < 6; ++round) {
            // Emptied each round, so that the count and the replayed texts belong to this round
            // only.
            drawn.clear();
            Clock::time_point start = Clock::now();
            // Takes the first 300 of the caller's tips, so `tips` must hold at least k_redraws
            // points.
            for (int i = 0; i < k_redraws; ++i) {
                // The reading (or the tracer's colour) changes every frame.
                hand->SetPosition(tips[size_t(i)] - hand->GetTipPosition() + hand->GetPosition());
                if (tracer) tracer->SetTracerColor(i % 7);
                tool->Update(1.0f / 90.0f);
            }
            // Waits until the queued drawing is done; without it the clock would stop early and
            // the rest would be charged to the reference that follows.
            glFinish();
            const double oursSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            // Counted rather than taken as k_redraws, since a tool decides for itself whether a
            // frame needs a redraw. Both rates below divide this same number.
            const size_t redraws = drawn.size();
            start = Clock::now();
            const KZ::TextEngine::Colour white = {255, 255, 255, 255};
            // Repeats the recorded texts one display at a time, with bind, clear and one Render
            // for each, so the reference does as many separate passes as the tools did.
            for (const std::vector<DisplayText>& lines : drawn) {
                target.Bind();
                glViewport(0, 0, ControllerDisplay::k_width, ControllerDisplay::k_height);
                glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                engine.SetScreenSize(72, 72);
                engine.SetProjectionSize({ControllerDisplay::k_width, ControllerDisplay::k_height});
                for (const DisplayText& line : lines)
                    engine.DrawText(line.text, white, engine.GetFontIndex(line.font), {line.at.x, line.at.y}, 0, line.convert);
                engine.Render();
                target.Unbind();
            }
            glFinish();
            const double theirSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            // Tested only after both halves have run, so the warm-up round warms the tools and the
            // reference alike. Rounds without a redraw are left out too, as a rate of zero would
            // spoil the medians and the ratio; if no round had one, `ours` stays empty and the
            // check below reports it.
            if (round == 0 || redraws == 0) continue;  // warm-up: the glyph atlas fills
            ours.push_back(double(redraws) / oursSeconds);
            theirs.push_back(double(redraws) / theirSeconds);
        }
        if (ours.empty()) {
            std::printf("%s display: never redrawn\n", name);
            return false;
        }
        const Spread a = Summarise(ours), b = Summarise(theirs);
        // These are rates, so the time ratio is the reference over ours: 2000 redraws a second
        // against 3000 gives 1.50x its time.
        std::printf("%-18s display redraws: %.0f a second (%.0f..%.0f) with the frame's update; the text engine alone "
                    "%.0f (%.0f..%.0f); ours take %.2fx its time\n",
                    name, a.median, a.low, a.high, b.median, b.low, b.high, b.median / a.median);
    }
    // The callback holds references to `labels` and `drawn`, which end with this function, while
    // the services live on in main.
    services.drawDisplay = nullptr;
    return true;
}

// Each name must also stand in the tool list main loads, or FindTool yields nothing and the run
// ends with 1. PlainTool is the baseline the others are read against.
const char* const k_tools[] = {"PlainTool", "PointTracerTool", "OnionTrackerTool", "CoordinateTool", "ProofreadingTool",
                               "MultivariateTool"};

}  // namespace

int main() {
    LoggingFunc = Silent;
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load (1, 5, 15 min): %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    constexpr int k_frames = 2000;
    // A fixed seed gives repeated runs of one build the same points and the same path of the hand,
    // so their figures can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);

    // Declared before the project, which keeps a pointer to it, and so destroyed after it.
    Session session;
    Project project(&session, false);
    for (int s = 0; s < 50; ++s)
        project.GetOnionTrackingManager()->CreatePointSeries(3, glm::vec3(unit(random), unit(random), unit(random)),
                                                             glm::ivec3(255, 0, 0));
    for (int id = 0; id < 7; ++id)
        for (uint32_t f = 0; f < 10; ++f)
            project.GetPointTraceManager()->InsertPoint(id, f, glm::vec3(unit(random), unit(random), unit(random)));
    project.SwitchMultivariateDataSource(0);

    GeometryRenderer renderer(0);
    // One object goes to all five registrations. drawDisplay is still unset during the headless
    // measurements; BenchDisplayRedraws sets it later on this same object.
    auto services = std::make_shared<ProjectToolServices>();
    services->project = [&]() -> VoxelProject* { return &project; };
    services->geometry = &renderer;
    ComponentRegistry registry;
    // The component classes are registered before the tool list is read, because the list refers
    // to them by class name.
    registry.RegisterAll();
    RegisterPointTracerTool(registry, services);
    RegisterOnionTrackerTool(registry, services);
    RegisterCoordinateTool(registry, services);
    RegisterProofreadTool(registry, services);
    RegisterMultivariateTool(registry, services);
    ToolContext context;
    // Scene and project space are made the same, so the tip's position passes through unchanged
    // and the conversion adds next to nothing to the frame time.
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& p) {
        p = scene;
        return true;
    };
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.SetContext(&context);
    // Every tool here has DefaultToolDevices, and a new entry needs a devices component as well:
    // the loops call GetDevices()->SetControllers without testing for null.
    factory.LoadToolListText(R"(<tools>
      <tool name="PlainTool"><component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="PointTracerTool" menu="m.xml" radial="true"><component class="PointTracerLogic"/>
        <component class="PointTracerToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="OnionTrackerTool" menu="m.xml" radial="true"><component class="OnionTrackerToolLogic"/>
        <component class="OnionTrackerToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="CoordinateTool" menu="m.xml"><component class="CoordinateReaderScene"/>
        <component class="DefaultToolDevices"/></tool>
      <tool name="ProofreadingTool"><component class="ProofreadToolLogic"/><component class="ProofreadToolScene"/>
        <component class="DefaultToolDevices"/></tool>
      <tool name="MultivariateTool" menu="m.xml" radial="true"><component class="MultivariateDataToolLogic"/>
        <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool></tools>)");
    auto hand = std::make_shared<Hand>();
    std::vector<glm::vec3> tips;
    for (int i = 0; i < k_frames; ++i) tips.emplace_back(unit(random), unit(random), unit(random));

    for (const char* name : k_tools) {
        ToolchainPtr tool = factory.FindTool(name);
        if (!tool) {
            std::printf("%s: not built\n", name);
            return 1;
        }
        tool->m_controller = hand;
        // The arguments are all controllers, then the left one, then the right one; this user has
        // no left hand.
        tool->GetDevices()->SetControllers({hand}, nullptr, hand);
        std::vector<double> times;
        times.reserve(2 * k_frames);  // its growth is no allocation of the tool's
        uint64_t allocations = 0;
        // Round 0 fills caches and buffers and is not recorded. The other two give 2 x 2000
        // samples, which is what `times` reserves.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < k_frames; ++i) {
                // Shifts the hand by the distance its tip still has to go. With the hand at z 1.0,
                // its tip at 0.9 and a target of 0, the hand goes to 0.1 and the tip lands on 0.
                hand->SetPosition(tips[size_t(i)] - hand->GetTipPosition() + hand->GetPosition());
                // Cleared before the clock starts, so that what one frame handed to the renderer
                // neither piles up nor counts as time of the next.
                renderer.Clear(false);
                const uint64_t before = BenchAllocations::ThreadCount();
                const Clock::time_point start = Clock::now();
                tool->Update(1.0f / 90.0f);
                const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
                if (round > 0) {
                    times.push_back(us);
                    // Read after the push_back above, which is why `times` must have its room
                    // reserved: a growing vector would show up here as the tool's allocation.
                    allocations += BenchAllocations::ThreadCount() - before;
                }
            }
        }
        const Spread s = Summarise(times);
        std::printf("%-18s frame: %.2f us (%.2f..%.2f), %llu allocations in %zu warm frames\n", name, s.median, s.low,
                    s.high, static_cast<unsigned long long>(allocations), times.size());
        if (std::string(name) == "PointTracerTool" || std::string(name) == "CoordinateTool") {
            // The display's texts, made as each redraw makes them, against snprintf alone.
            auto* tracer = dynamic_cast<PointTracerToolScene*>(tool->GetScene());
            // Exactly one of the two casts is expected to succeed; the loop below uses the reader
            // whenever the tracer is null.
            auto* reader = dynamic_cast<CoordinateReaderScene*>(tool->GetScene());
            std::vector<double> ours, theirs;
            // Collects the sizes of all results and is printed at the end, so the compiler cannot
            // drop the calls being timed.
            size_t sink = 0;
            char text[160];
            for (int round = 0; round < 7; ++round) {
                Clock::time_point start = Clock::now();
                for (int i = 0; i < 1000; ++i) sink += (tracer ? tracer->DisplayLines() : reader->DisplayLines()).size();
                // Nanoseconds for 1000 calls, divided down to one. All seven rounds are kept; a
                // slow first one hardly moves the median.
                ours.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 1000.0);
                start = Clock::now();
                for (int i = 0; i < 1000; ++i) {
                    sink += size_t(std::snprintf(text, sizeof(text), "<c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c>",
                                                 double(i), double(round)));
                    sink += size_t(std::snprintf(text, sizeof(text), "Color: <c#a0a010ff>%s</c>", "Red"));
                }
                theirs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 1000.0);
            }
            const Spread a = Summarise(ours), b = Summarise(theirs);
            std::printf("  display texts: %.0f ns a redraw (%.0f..%.0f), %.0f redraws a second; snprintf alone %.0f ns "
                        "(%.0f..%.0f)  [%zu]\n",
                        a.median, a.low, a.high, 1e9 / a.median, b.median, b.low, b.high, sink % 10);
        }
    }
    // Comes last because it creates the OpenGL context, which the measurements above do without.
    // The exit code is 1 only when the fonts are missing or a display was never redrawn.
    return BenchDisplayRedraws(factory, *services, hand, tips) ? 0 : 1;
}
