// Drives the counting and cut-plane tools' menus and hands with events and values taken from
// the input, as a damaged layout or a replayed session might send them: menu events by name
// with any text, tick and slider value; button presses that arm the hold commands; trigger,
// grip and pad states, pad positions and frame times between them; the counting points lie in
// a proofreader's box, so that regions, strides and sessions come and go. The colour must stay
// one of the eight, the channel one the project has, the plane index one of the ten slots, the
// proofreading stride at least one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "fuzzsupport.h"
#include "fuzztoolset.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/components/countingtool/countingtoolregistration.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/components/cutplanetool/cutplanetoolregistration.h"
#include "toolchain/toolmenuhandler.h"

namespace {

const char* const k_names[] = {
    "select_count_color", "select_count_chn", "select_count_res", "show_counting_points", "show_outsideROI",
    "run_tiled", "delete_all_points", "create_roi_with_points", "select_cut", "show_all", "delete_item",
    "slab_clipping", "slab_width", "data_patch", "cut_patch_size", "snap_to_axis", "manualTab", "cutsTab",
    "proofreadTab", "set_proofread_stride", "setup_proofread", "start_proofread", "resume_session", "save_session",
    "show_region_overlap", "show_all_proof_points", "show_proof_output", "set_kernel_size", "automatedTab",
};

// The project's side of proofreading: its proofreader over a box.
class ProofHost : public EmptyCountingPointHost {
public:
    CountProofreader* GetProofreader() override { return &proofreader; }
    CountingBox GetBoundingBox() override { return {glm::vec3(0.0f), glm::vec3(1.0f)}; }
    CountProofreader proofreader;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::Bytes in(data, size);
    ProofHost host;
    CountingPointManager points;
    points.InjectHost(&host);
    // Enough points for several regions, in a pattern the input chooses.
    const int spread = 1 + in.Take<uint8_t>() % 8;
    for (int i = 0; i < 150 + spread * 20; ++i)
        points.InsertPoint(glm::vec3(float(i % 7), float((i / 7) % spread), float(i % 5)) / 7.0f, i % 8);
    const int channels = 1 + in.Take<uint8_t>() % 4;
    std::vector<glm::vec4> planes(10, glm::vec4(0.0f));
    int planeIndex = 0;

    auto counting = std::make_shared<CountingToolServices>();
    counting->points = [&] { return &points; };
    counting->projectScale = [&] { return 1.0f; };
    counting->channelCount = [&] { return channels; };
    counting->proofreader = [&] { return &host.proofreader; };
    auto cutting = std::make_shared<CutPlaneToolServices>();
    cutting->projectFrame = [](glm::mat4& m) {
        m = glm::mat4(1.0f);
        return true;
    };
    cutting->setCut = [&](const glm::vec4& plane) { planes.at(size_t(planeIndex)) = plane; };
    cutting->planes = [&] { return planes; };
    cutting->planeIndex = [&] { return planeIndex; };
    cutting->selectPlane = [&](int i) {
        if (i < 0 || i > 9) std::abort();  // the menu let a slot past the ten through
        planeIndex = i;
    };
    cutting->removePlane = [&](int i) { planes.at(size_t(i)) = glm::vec4(0.0f); };

    QvFuzz::ToolSet toolSet;
    RegisterCountingTool(toolSet.Registry(), counting);
    RegisterCutPlaneTool(toolSet.Registry(), cutting);
    if (!toolSet.Make(R"(<tools>
      <tool name="CountingTool" menu="m.xml"><component class="CountingToolLogic"/>
        <component class="CountingToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="CutplaneTool" menu="m.xml"><component class="CutPlane"/>
        <component class="CutPlaneToolScene"/><component class="DefaultToolDevices"/></tool></tools>)",
                      {"CountingTool", "CutplaneTool"}))
        return 0;
    const std::shared_ptr<QvFuzz::Hand>& hand = toolSet.GetHand();
    std::vector<ToolchainPtr>& tools = toolSet.Tools();
    ConfigManager::SetIntVariable("autoCountChn", 0);

    for (int step = 0; step < 64 && in.More(); ++step) {
        const uint8_t kind = in.Take<uint8_t>();
        Toolchain& tool = *tools[kind & 1];
        ToolMenuHandler* menu = tool.GetMenuHandler();
        switch ((kind >> 1) % 5) {
            case 0: QvFuzz::SendMenuEvent(in, k_names, menu); break;
            case 1: {
                ToolCommandEvent command;
                command.action = k_names[in.Take<uint8_t>() % (sizeof(k_names) / sizeof(k_names[0]))];
                command.argument = in.Text();
                command.pointer = in.Take<int8_t>();
                if (menu) menu->EventReceiver_OnEvent(command);
                break;
            }
            case 2: QvFuzz::Press(in, hand, tool); break;
            case 3:
                hand->Pad({in.Take<float>(), in.Take<float>()});
                hand->SetPosition({in.Take<float>(), in.Take<float>(), in.Take<float>()});
                break;
            default: tool.Update(in.Take<float>()); break;
        }
        auto* scene = dynamic_cast<CountingToolScene*>(tools[0]->GetScene());
        if (scene && (scene->GetColor() < 0 || scene->GetColor() > 7)) std::abort();
        const int channel = ConfigManager::GetIntVariable("autoCountChn");
        if (channel < 0 || channel >= channels) std::abort();
        if (planeIndex < 0 || planeIndex > 9) std::abort();
        if (host.proofreader.GetStride() < 1) std::abort();
    }
    return 0;
}
