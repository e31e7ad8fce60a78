// Drives the measuring, drawing, decorator and label tools with menu events and hands taken
// from the input, as a damaged layout or a replayed session might send them: menu events by
// name with any text and tick; trigger, grip and pad presses, touches and releases; tip
// positions (also not numbers) and frame times between them; the other hand's deletes and
// clears of the measurements mid-drag. The drawing colour must stay one of the eight, the
// decorator's colour one of the seven and its mode one of the six, no stroke may carry the
// erase marker, every shared node a brush that exists, and the label size one of the eight.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "fuzzsupport.h"
#include "fuzztoolset.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolregistration.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/drawingtool/drawingtoolregistration.h"
#include "toolchain/components/labeltool/labeltoollogic.h"
#include "toolchain/components/labeltool/labeltoolregistration.h"
#include "toolchain/components/measuringtool/measuringtoolregistration.h"
#include "toolchain/toolmenuhandler.h"

namespace {

// Gives the drawing manager an identity model matrix and a scale of 1, and reports success, so
// that strokes can be placed without a renderer.
class OfflineDrawingHost : public EmptyDrawingHost {
public:
    bool GetProjectPlacement(glm::mat4& model, float& scale) override {
        model = glm::mat4(1.0f);
        scale = 1.0f;
        return true;
    }
};

// The names belong to different tools, but the event goes to whichever tool the step picked. A
// tool is therefore also sent names that are not its own.
const char* const k_names[] = {
    "measuring_undo", "measuring_clear", "angle_clear", "angle_undo", "angle_tool", "wrist_selection_action",
    "measure_within_cutplanes", "measure_line_segments", "select_count_color", "select_brush_type",
    "select_decorator_mode", "select_decorator_color", "arrows_clear", "boxes_clear",
};

// Aborting makes the fuzzer keep the input as a crash.
void Fail() { std::abort(); }

}  // namespace

// Builds the four tools over fresh managers, then plays the input as up to 96 steps and checks the
// limits after each one. As the managers are made anew for every call, no drawing or measurement
// carries over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::Bytes in(data, size);
    ConfigManager::SetBoolVariable("demoMode", true);
    MeasuringToolManager measurements;
    OfflineDrawingHost drawingHost;
    DrawingManager drawings(drawingHost);
    DecoratorToolManager decorations;
    LabelManager labels;
    const FixedTransformation transformation({glm::vec3(-1), glm::vec3(1)}, glm::mat4(1.0f), 1.0f);
    // Collects the nodes the drawing tool sends out. They are checked and cleared after every
    // step.
    std::vector<DrawingNode> sent;
    // Read by the drawing tool through its service, and flipped by a step, so sharing can start or
    // stop in the middle of a stroke.
    bool shared = false;

    auto measuring = std::make_shared<MeasuringToolServices>();
    measuring->measurements = [&] { return &measurements; };
    measuring->cutPlanes = [&] { return std::vector<glm::vec4>{glm::vec4(1, 0, 0, 0.5f)}; };
    auto drawing = std::make_shared<DrawingToolServices>();
    drawing->drawings = [&] { return &drawings; };
    // Reports success and leaves the placement as the caller initialised it.
    drawing->placement = [](DrawingPlacement& placement) { return true; };
    drawing->sendNode = [&](const DrawingNode& node) { sent.push_back(node); };
    drawing->shared = [&] { return shared; };
    auto decorating = std::make_shared<DecoratorToolServices>();
    decorating->decorations = [&] { return &decorations; };
    auto labelling = std::make_shared<LabelToolServices>();
    labelling->labels = [&] { return &labels; };
    labelling->transformation = [&] { return &transformation; };

    // The services hold references to the locals above. Declared after them, the tool set is
    // destroyed first, so no tool outlives the managers it uses.
    QvFuzz::ToolSet toolSet;
    RegisterMeasuringTool(toolSet.Registry(), measuring);
    RegisterDrawingTool(toolSet.Registry(), drawing);
    RegisterDecoratorTool(toolSet.Registry(), decorating);
    RegisterLabelTool(toolSet.Registry(), labelling);
    // The checks below find the tools by position: 2 is the decorator tool and 3 the label tool.
    // Keep that order in the name list when adding a tool.
    if (!toolSet.Make(R"(<tools>
      <tool name="MeasuringTool" menu="m.xml"><component class="MeasuringToolLogic"/>
        <component class="MeasuringToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="DrawingTool" menu="m.xml"><component class="DrawingToolLogic"/>
        <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="DecoratorTool" menu="m.xml"><component class="DecoratorToolLogic"/>
        <component class="DecoratorToolScene"/><component class="DefaultToolDevices"/></tool>
      <tool name="LabelTool"><component class="LabelToolLogic"/>
        <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool></tools>)",
                      {"MeasuringTool", "DrawingTool", "DecoratorTool", "LabelTool"}))
        return 0;
    const std::shared_ptr<QvFuzz::Hand>& hand = toolSet.GetHand();
    std::vector<ToolchainPtr>& tools = toolSet.Tools();

    for (int step = 0; step < 96 && in.More(); ++step) {
        // One byte picks both the tool and the action: the low two bits the tool, the remaining
        // bits modulo 6 the action. For example, 14 gives tool 2, the decorator, and action 3, a
        // position made of raw floats.
        const uint8_t kind = in.Take<uint8_t>();
        Toolchain& tool = *tools[kind & 3];
        switch ((kind >> 2) % 6) {
            case 0: {
                MenuEvent event;
                // There are 14 names, so a byte of 20 picks index 6, "measure_within_cutplanes".
                // The size is computed, so a new name only needs adding to the list.
                event.action = k_names[in.Take<uint8_t>() % (sizeof(k_names) / sizeof(k_names[0]))];
                event.argument = in.Text(16);
                event.checked = in.Take<uint8_t>() & 1;
                // A tool may have no menu handler; the label tool's layout names no menu. The
                // event is then dropped, but its bytes have already been consumed.
                if (ToolMenuHandler* menu = tool.GetMenuHandler()) menu->EventReceiver_OnEvent(event);
                break;
            }
            case 1: QvFuzz::Press(in, hand, tool); break;
            case 2:
                // The pad gets raw floats of any value, while the position is scaled from signed
                // bytes to between -1.28 and 1.27, close to the volume's box of -1 to 1. Near
                // positions make it likelier that a step hits something.
                hand->Pad({in.Take<float>(), in.Take<float>()});
                hand->SetPosition({in.Take<int8_t>() * 0.01f, in.Take<int8_t>() * 0.01f, in.Take<int8_t>() * 0.01f});
                break;
            case 3:
                // Now and then a pose that is no number.
                hand->SetPosition({in.Take<float>(), in.Take<float>(), in.Take<float>()});
                break;
            case 4: {
                // The other hand or the shared state changes the measurements.
                const uint8_t what = in.Take<uint8_t>() % 5;
                if (what == 0) {
                    // The delete takes no position, so the hover query has to come first, and for
                    // the same hand.
                    measurements.GetHoveredMeasurement(glm::vec3(in.Take<int8_t>() * 0.01f, 0, 0), false);
                    measurements.DeleteHoveredMeasurement(false);
                } else if (what == 1) {
                    measurements.ClearLengths();
                } else if (what == 2) {
                    measurements.RemoveLastAngle();
                } else if (what == 3) {
                    // A segment of length 0.05 from the origin along x, the axis the hover query
                    // above moves on. A query byte of 3 lands at 0.03, between its ends.
                    measurements.AddLengthMeasurement({glm::vec3(0.0f), glm::vec3(0.05f, 0, 0)}, {0.0f, 0.05f});
                } else {
                    shared = !shared;
                }
                break;
            }
            // Frame times run from 0 to 2.55, zero included. Several events can arrive between two
            // updates, since the other steps here do not call Update themselves.
            default: tool.Update(in.Take<uint8_t>() * 0.01f); break;
        }
        // Checked after every step and for both hands, so a failure points to the step that caused
        // it.
        for (int h : {0, 1})
            if (drawings.GetColorIndex(h == 1) < 0 || drawings.GetColorIndex(h == 1) > 7) Fail();
        // The erase marker may travel in a sent node but must never be stored in a stroke. That is
        // why the sent nodes below are checked for their brush only.
        for (const DrawingManager::Stroke& stroke : drawings.GetStrokes(0))
            for (const DrawingNode& node : stroke)
                if (node.strokeId == DrawingToolLogic::k_eraseStroke) Fail();
        for (const DrawingNode& node : sent)
            if (node.brushType != 0 && node.brushType != 1) Fail();
        sent.clear();
        // The cast gives null when the tool has no scene of this type, and the colour check is
        // then skipped.
        auto* scene = dynamic_cast<DecoratorToolScene*>(tools[2]->GetScene());
        if (scene && (scene->GetColorIndex() < 0 || scene->GetColorIndex() > 6)) Fail();
        // The component is used without a null test, which relies on the layout above giving this
        // tool its DecoratorToolLogic. The label tool below relies on its LabelToolLogic in the
        // same way.
        const int mode = tools[2]->GetComponent<DecoratorToolLogic>()->GetMode();
        if (mode < 0 || mode > 5) Fail();
        const float label = tools[3]->GetComponent<LabelToolLogic>()->GetLabelSize();
        // Written as a negated range so that NaN fails too: every comparison with NaN is false,
        // and testing for below or above the limits would let it through. The extra 1e-7 allows
        // for float rounding at the upper end.
        if (!(label >= 0.0f && label <= 0.002f + 1e-7f)) Fail();
    }
    return 0;
}
