// Drives the point tracer, onion tracker, coordinate, proofread and multivariate data tools
// of a headless ten-frame project with menu events and values taken from the input, as a
// damaged layout or a replayed session might send them: events by name with any text, tick
// and slider value; trigger, grip and pad states, pad and hand positions, frame times and a
// shared scatter-plot source of any value; the displays drawn as their texts change. The colours must stay among the eight, the frame
// skip at least 1, the dial's target within the frames and the shared source one of three.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scene/scatterplot/visualization.h"
#include "fuzzsupport.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "toolchain/components/coordinatetool/coordinatetoolregistration.h"
#include "toolchain/components/multivariatetool/multivariatetoolregistration.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolregistration.h"
#include "toolchain/components/pointtracertool/pointtracertoolregistration.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/components/proofreadtool/proofreadtoolregistration.h"
#include "toolchain/toolmenuhandler.h"

#include "fuzztoolset.h"

namespace {

using QvFuzz::Bytes;
using QvFuzz::Hand;

// A session with a world state and an offline client, as a user working alone has.
class Session : public EmptyProjectSession {
public:
    Session() : m_client(&m_world) { m_world.Reset(); }
    StateSync::WorldState* GetWorldState() override { return &m_world; }
    MultiplayerClient* GetMultiplayerClient() override { return &m_client; }
    StateSync::WorldState m_world;
    MultiplayerClient m_client;
};

// Ten frames without a store behind them.
class Project : public VoxelProject {
public:
    using VoxelProject::VoxelProject;
    bool GetTimeFrame(int& current, int& count) override {
        current = m_frame;
        count = 10;
        return true;
    }
    int m_frame = 0;
};

const char* const k_names[] = {
    "select_tracer_color", "select_onion_color", "onion_series_numbers", "onion_trails", "onion_color_series",
    "onion_frame_skip", "next_source", "previous_source", "var_x", "var_y", "var_z", "var_color", "var", "var_",
};
const char* const k_tools[] = {"PointTracerTool", "OnionTrackerTool", "CoordinateTool", "ProofreadingTool",
                               "MultivariateTool"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    Bytes in(data, size);
    Session session;
    Project project(&session, false);
    MVD::DataSet table;
    for (const char* name : {"area", "var_x", "label_source"}) {
        table.columns.push_back(MVD::MakeColumn(0));
        table.columns.back()->SetName(name);
    }
    table.AddRow("a", {"1", "2", "3"});
    project.SwitchMultivariateDataSource(0);
    project.GetMultivariateDataMap().at(1)->SetDataSource(table);

    auto services = std::make_shared<ProjectToolServices>();
    services->project = [&]() -> VoxelProject* { return &project; };
    // The displays are drawn (without GL) whenever their two lines change.
    services->drawDisplay = [](std::shared_ptr<KZ::Texture> reuse, const std::vector<DisplayText>& lines, glm::ivec2) {
        if (lines.size() != 2) std::abort();
        return reuse ? reuse : std::make_shared<KZ::Texture>();
    };
    QvFuzz::ToolSet toolSet;
    RegisterPointTracerTool(toolSet.Registry(), services);
    RegisterOnionTrackerTool(toolSet.Registry(), services);
    RegisterCoordinateTool(toolSet.Registry(), services);
    RegisterProofreadTool(toolSet.Registry(), services);
    RegisterMultivariateTool(toolSet.Registry(), services);
    if (!toolSet.Make(R"(<tools>
      <tool name="PointTracerTool" menu="m.xml" radial="true"><component class="PointTracerLogic"/>
        <component class="PointTracerToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="OnionTrackerTool" menu="m.xml" radial="true"><component class="OnionTrackerToolLogic"/>
        <component class="OnionTrackerToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="CoordinateTool" menu="m.xml"><component class="CoordinateReaderScene"/>
        <component class="DefaultToolDevices"/></tool>
      <tool name="ProofreadingTool"><component class="ProofreadToolLogic"/><component class="ProofreadToolScene"/>
        <component class="DefaultToolDevices"/></tool>
      <tool name="MultivariateTool" menu="m.xml" radial="true"><component class="MultivariateDataToolLogic"/>
        <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool></tools>)",
                  {std::begin(k_tools), std::end(k_tools)}))
        return 0;
    const std::shared_ptr<Hand>& hand = toolSet.GetHand();
    std::vector<ToolchainPtr>& tools = toolSet.Tools();

    for (int step = 0; step < 64 && in.More(); ++step) {
        const uint8_t kind = in.Take<uint8_t>();
        Toolchain& tool = *tools[kind % tools.size()];
        ToolMenuHandler* menu = tool.GetMenuHandler();
        switch ((kind / tools.size()) % 6) {
            case 0: QvFuzz::SendMenuEvent(in, k_names, menu); break;
            case 1: QvFuzz::Press(in, hand, tool); break;
            case 2:
                hand->Axes({in.Take<float>(), in.Take<float>()}, in.Take<float>());
                hand->SetPosition({in.Take<float>(), in.Take<float>(), in.Take<float>()});
                break;
            case 3: project.m_frame = in.Take<uint8_t>() % 10; break;
            case 4: session.m_world.Write(StateSync::Global::k_mvdSource, in.Take<uint8_t>()); break;
            default: tool.Update(in.Take<float>()); break;
        }
        if (auto* tracer = dynamic_cast<PointTracerToolScene*>(tools[0]->GetScene())) {
            if (tracer->GetTracerColor() < 0 || tracer->GetTracerColor() > 7) std::abort();
            const int target = tracer->GetDial().targetFrame;
            if (target < 0 || target > 9) std::abort();
        }
        if (auto* onion = dynamic_cast<OnionTrackerToolScene*>(tools[1]->GetScene())) {
            if (onion->GetColor() < 0 || onion->GetColor() > 7 || onion->GetFrameSkip() < 1) std::abort();
        }
        // A source outside the three is never made a plot of.
        for (const auto& [source, plot] : project.GetMultivariateDataMap())
            if (source < 0 || source > 2) std::abort();
    }
    return 0;
}
