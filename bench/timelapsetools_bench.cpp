// The per-frame update of the point tracer, onion tracker, coordinate, proofread and
// multivariate data tools on a headless ten-frame project with 50 onion series and 7 traces of
// 10 points, the hand moving each frame: microseconds a frame and heap allocations once warm,
// against the plain tool of the same framework (scene and devices only) in the same run. And
// the controller displays' texts made each frame against formatting the same texts with
// snprintf alone. Median and spread (10th to 90th percentile); the machine's load is printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocationcounter.h"
#include "foundation/pointtracemanager/oniontrackingmanager.h"
#include "foundation/pointtracemanager/pointtracemanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzvr/kzvrbackend.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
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

void Silent(const char*, va_list) {}

struct Spread {
    double median, low, high;
};

Spread Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("bench", 1) {
        m_axes = {glm::vec2(0.6f, 0.6f), glm::vec2(0.5f, 0.0f)};  // pad touched off centre, trigger half pulled
        m_buttons = {0, 0, 0, 1, 0};
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

class Session : public ProjectSession {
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
    bool GetTimeFrame(int& current, int& count) override {
        current = 3;
        count = 10;
        return true;
    }
};

const char* const k_tools[] = {"PlainTool", "PointTracerTool", "OnionTrackerTool", "CoordinateTool", "ProofreadingTool",
                               "MultivariateTool"};

}  // namespace

int main() {
    LoggingFunc = Silent;
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load (1, 5, 15 min): %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    constexpr int k_frames = 2000;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);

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
    auto services = std::make_shared<ProjectToolServices>();
    services->project = [&]() -> VoxelProject* { return &project; };
    services->geometry = &renderer;
    ComponentRegistry registry;
    registry.RegisterAll();
    RegisterPointTracerTool(registry, services);
    RegisterOnionTrackerTool(registry, services);
    RegisterCoordinateTool(registry, services);
    RegisterProofreadTool(registry, services);
    RegisterMultivariateTool(registry, services);
    ToolContext context;
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& p) {
        p = scene;
        return true;
    };
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.SetContext(&context);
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
        tool->GetDevices()->SetControllers({hand}, nullptr, hand);
        std::vector<double> times;
        uint64_t allocations = 0;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < k_frames; ++i) {
                hand->SetPosition(tips[size_t(i)] - hand->GetTipPosition() + hand->GetPosition());
                renderer.Clear(false);
                const uint64_t before = BenchAllocations::ThreadCount();
                const Clock::time_point start = Clock::now();
                tool->Update(1.0f / 90.0f);
                const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
                if (round > 0) {
                    times.push_back(us);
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
            auto* reader = dynamic_cast<CoordinateReaderScene*>(tool->GetScene());
            std::vector<double> ours, theirs;
            size_t sink = 0;
            char text[160];
            for (int round = 0; round < 7; ++round) {
                Clock::time_point start = Clock::now();
                for (int i = 0; i < 1000; ++i) sink += (tracer ? tracer->DisplayLines() : reader->DisplayLines()).size();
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
    return 0;
}
