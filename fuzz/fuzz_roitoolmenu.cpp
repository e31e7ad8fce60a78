// Drives the region tool's menu and hand with events and values taken from the input, as a
// damaged layout or a replayed session might send them: menu events by name with any text,
// tick, slider value and controller; the commands that arm the holds; trigger, grip and pad
// states, poses and frame times; radial actions; regions stored and the panel rebuilt over them. The mask id must stay 1 to 255, the mode
// 0 to 4, the dilation direction 0 to 3, the brush 0 or 1, the sliders in their ranges.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "fuzzsupport.h"
#include "fuzzhand.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolregistration.h"
#include "toolchain/toolfactory.h"

namespace {

// The entry point builds one region tool from an in-memory tool list, joins it to a local
// ROIManager through the services and to a simulated hand, then plays up to 64 steps. Each step
// reads a kind, a value choice and a name choice, then the operands of its case, so the order of
// the reads is the input format. After each step the manager and the ConfigManager variables are
// read back, and a value out of range aborts the run.
const char* const k_names[] = {
    "generalTab", "meshesTab", "segmentationTab", "roi", "mask", "show_dimensions", "mask_blank", "erase_current",
    "dilate_current", "show_data_size", "positive_mask", "deselect_roi", "MC_Chn", "mc_segmentations",
    "separate_components", "simplify_mesh", "mc_highest_res", "mc_sliders", "create_mesh", "trim_current_mask",
    "delete_item", "delete_mask", "create_supervoxels", "Brush", "select_mask_mode", "select_dilate_channel",
    "select_dilate_direction", "compactness", "segmentCount", "slider_action", "shader_preset",
};
// Numbers on and just past the checked limits (4 and 5, 255 and 256, below zero), one too large
// for 32 bits, and words where a number may be wanted.
const char* const k_values[] = {"0", "1", "3", "4", "5", "255", "256", "-1", "-3", "Sphere", "Cube", "Cone",
                                "mc_smoothness", "mc_depth", "Stride", "", "x", "99999999999"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    KZ::GUIGraphics::SetEnabled(false);
    // Appended: GCC 12 warns wrongly (-Warray-bounds) about `std::string(...) + "..."`.
    std::string menus = QV_SOURCE_DIR;
    menus += "/resources/Menus/";
    KZ::GUILoader::GetInstance().SetColorVariablesPath(menus);
    QvFuzz::Bytes in(data, size);
    ROIManager roi;
    // These variables are reached through static calls rather than through roi, so each input sets
    // them first; otherwise a result could depend on the input run before it.
    ConfigManager::SetIntVariable("dilateDirLock", 0);
    ConfigManager::SetIntVariable("ROIBrushType", 0);
    ConfigManager::SetFloatVariable("mcSmoothness", 0.0f);
    ConfigManager::SetFloatVariable("mcDepth", 0.0f);
    auto services = std::make_shared<RoiToolServices>();
    services->roi = [&] { return &roi; };
    services->multiplayerActive = [] { return true; };
    // Aborts when bit 0x400 and the low eight bits are all clear: 0x400 and 0x003 pass, 0x300 does
    // not.
    services->shareStroke = [](const MaskStroke& stroke) {
        // A shared stroke's id bits never spill into the flag bits.
        if ((stroke.flags & 0x400u) == 0 && ((stroke.flags & 0xFFu) == 0)) std::abort();
    };

    ComponentRegistry registry;
    registry.RegisterAll();
    RegisterRoiTool(registry, services);
    ToolFactory factory;
    factory.SetRegistry(&registry);
    ToolContext context;
    // Scene and project coordinates are the same here, and the conversion never fails.
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
        project = scene;
        return true;
    };
    factory.SetContext(&context);
    // The tool name must match the FindTool call below, and RoiToolLogic must be listed for
    // GetComponent to find it.
    factory.LoadToolListText(R"(<tools>
      <tool name="RoiTool" menu="m.xml" radial="true"><component class="RoiToolLogic"/>
        <component class="RoiToolScene"/><component class="DefaultToolDevices"/></tool></tools>)");
    auto hand = std::make_shared<QvFuzz::Hand>();
    ToolchainPtr tool = factory.FindTool("RoiTool");
    if (!tool) return 0;
    tool->m_controller = hand;
    // The tool gets the same hand object that the steps change, so a state set there is what its
    // components see.
    tool->GetDevices()->SetControllers({hand}, nullptr, hand);
    auto* menu = dynamic_cast<RoiToolMenuHandler*>(tool->GetMenuHandler());
    RoiToolLogic* logic = tool->GetComponent<RoiToolLogic>();
    if (!menu || !logic) return 0;
    // The panel the events rebuild, its lists filled from the stored regions.
    const std::unique_ptr<KZ::GUIElement> panel = menu->LoadMenu();

    for (int step = 0; step < 64 && in.More(); ++step) {
        const uint8_t kind = in.Take<uint8_t>();
        const uint8_t pick = in.Take<uint8_t>();
        // With the top bit clear the byte wraps round the table of 18: 20 picks entry 2, "3". With
        // it set, the text comes from the input.
        const std::string value =
            (pick & 0x80) ? in.Text(12) : k_values[pick % (sizeof(k_values) / sizeof(k_values[0]))];
        // Read for every kind, even those that ignore it, so that all steps start with the same
        // layout.
        const char* name = k_names[in.Take<uint8_t>() % (sizeof(k_names) / sizeof(k_names[0]))];
        // Kinds 0 to 6 have their own case; 7 falls to the default, which advances the frame.
        switch (kind % 8) {
            case 0: {
                MenuEvent event;
                event.action = name;
                event.argument = value;
                event.checked = in.Take<uint8_t>() & 1;
                event.value = in.Take<float>();
                event.inProgress = in.Take<uint8_t>() & 1;
                // The remainder keeps the sign, so the pointer is -1, 0 or 1: -3 % 2 gives -1.
                event.pointer = in.Take<int8_t>() % 2;
                menu->EventReceiver_OnEvent(event);
                break;
            }
            case 1: {
                ToolCommandEvent command;
                command.action = name;
                command.argument = value;
                command.pointer = in.Take<int8_t>() % 2;
                menu->EventReceiver_OnEvent(command);
                break;
            }
            case 2: {
                const int button = in.Take<uint8_t>() % 5;
                const int state = in.Take<uint8_t>() % 4;
                // The hand takes the new state before the dispatch, so a component that asks the
                // hand during the call finds it already changed. States 2 and 3 go out as presses,
                // 0 and 1 as releases.
                hand->Set(button, state);
                tool->DispatchInput([&](ToolComponent& c) {
                    return state >= 2 ? c.OnButtonPress(hand, nullptr, button) : c.OnButtonUnpress(hand, nullptr, button);
                });
                break;
            }
            case 3:
                // Braces evaluate their items left to right, which fixes the bytes that become
                // each coordinate. No tool method is called here; a later step meets the new pose.
                hand->Pad({in.Take<float>(), in.Take<float>()});
                hand->SetPosition({in.Take<float>(), in.Take<float>(), in.Take<float>()});
                break;
            // The remainder keeps the cast value between 0 and 13.
            case 4: logic->RunRadialAction(static_cast<RoiRadialAction>(in.Take<uint8_t>() % 14)); break;
            case 5: roi.SetLocked(in.Take<uint8_t>() & 1); break;
            case 6: {
                const glm::vec3 low(in.Take<float>(), in.Take<float>(), in.Take<float>());
                // The second corner is the first plus three more values, with nothing here to keep
                // them positive: 1 plus -3 puts it at -2, below the first.
                roi.SetRoiBB(low, low + glm::vec3(in.Take<float>(), in.Take<float>(), in.Take<float>()), true);
                roi.SaveRoiMeta(in.Take<uint8_t>() & 1);
                break;
            }
            default:
                roi.Update(nullptr);
                tool->Update(in.Take<float>());
                break;
        }
        // Checked after every step, so an abort points at the step that broke a range and not at a
        // later one.
        const int mask = roi.GetMaskID();
        const int mode = roi.GetMaskEditMode();
        const int direction = ConfigManager::GetIntVariable("dilateDirLock");
        const int brush = ConfigManager::GetIntVariable("ROIBrushType");
        const float smoothness = ConfigManager::GetFloatVariable("mcSmoothness");
        const float depth = ConfigManager::GetFloatVariable("mcDepth");
        if (mask < 1 || mask > 255 || mode < 0 || mode > 4 || direction < 0 || direction > 3 || brush < 0 || brush > 1)
            std::abort();
        // Written as a negated range because every comparison with NaN is false: a NaN slider
        // fails this test, while "less than 0 or greater than 5" would let it through.
        if (!(smoothness >= 0.0f && smoothness <= 5.0f) || !(depth >= 0.0f && depth <= 2.0f)) std::abort();
    }
    // Runs while the panel, the hand and the manager still exist; they are destroyed on return.
    menu->SetDisabled(true);
    return 0;
}
