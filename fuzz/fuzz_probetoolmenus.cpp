// Drives the ray caster tool (its menu, its hand and its radial menu) and the DVID slice
// tool's menu with events and values taken from the input, as a damaged layout or a replayed
// session might send them: menu events by name with any text, check state and two values;
// trigger releases at any pose; radial sections; project sizes that give no voxel step. The
// ray length must stay within [0.0025, 0.5], the box scale a positive number, the thresholds
// numbers in order, and the slice sizes within what the grabber fetches.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "fuzzsupport.h"
#include "fuzzhand.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "raycaster/raycaster.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolregistration.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"
#include "toolchain/components/raycastertool/raycastertoolregistration.h"
#include "toolchain/radialmenucomponent.h"

namespace {

// The receiver of an event is picked by a separate input byte, so any name in this list can reach
// either of the two menus.
const char* const k_names[] = {"select_ray_lock_mode", "ray_distance_thresholds", "select_ray_map_mode",
                               "cast_ray_on_launching", "export", "deleteSavedSites", "show_rays", "skip_preview",
                               "boxScale", "slice_size", "slice_dist", "other"};
// Texts that strain number parsing: signs, a fraction, an empty text, a letter, and 99999999999,
// which is past the range of a 32-bit int.
const char* const k_values[] = {"0", "1", "2", "3", "7", "-1", "+2", "", "x", "99999999999", "2.5"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    KZ::GUIGraphics::SetEnabled(false);
    QvFuzz::Bytes in(data, size);
    // The variables are set through static calls and don't belong to one input. Setting them here
    // keeps a slice size left by an earlier input from reaching the check at the end of each step.
    ConfigManager::SetIntVariable("sliceSizeR", 256);
    ConfigManager::SetIntVariable("sliceDistR", 10);
    UserCoordinateFrameTransformation transformation;
    transformation.SetBoundingBox({glm::vec3(-32.0f), glm::vec3(32.0f)});
    RayCaster caster;
    // The service lambdas capture these locals by reference, so a step that assigns them changes
    // what the next service call reports. They are declared before the toolchains and so are
    // destroyed after them.
    glm::vec3 stack(64.0f), voxel(1.0f);
    int clientState = 1;
    RayCasterToolServices services;
    services.rayCaster = [&] { return &caster; };
    services.transformation = [&]() -> ITransformation* { return &transformation; };
    services.openVolume = [&](glm::vec3& s, glm::vec3& v) {
        s = stack;
        v = voxel;
        return true;
    };
    services.currentVolume = [&](glm::vec3& s, std::string& unit) {
        s = stack;
        unit.clear();
        return true;
    };
    services.clientState = [&] { return clientState; };

    ComponentRegistry registry;
    RegisterRayCasterTool(registry, services);
    RegisterDVIDSliceTool(registry, DVIDSliceToolServices{});
    Toolchain tool(ToolDescription::Named("RayCasterTool"), true);
    // The radial step in the loop uses GetRadialMenu() without a null check, so the menu has to be
    // attached before then.
    tool.SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
    registry.Create(tool, "RayCasterToolLogic");
    registry.Create(tool, "RayCasterToolMenuHandler");
    Toolchain slices(ToolDescription::Named("DvidSliceTool"), true);
    registry.Create(slices, "DVIDSliceToolMenuHandler");
    auto* logic = tool.GetComponent<RayCasterToolLogic>();
    auto* menu = tool.GetComponent<RayCasterToolMenuHandler>();
    auto* sliceMenu = slices.GetComponent<DVIDSliceToolMenuHandler>();
    if (!logic || !menu || !sliceMenu) return 0;
    auto hand = std::make_shared<QvFuzz::Hand>();
    tool.m_controller = hand;
    slices.m_controller = hand;
    // The first frame sets up the radial menu.
    tool.Update(0.0f);

    for (int step = 0; step < 64 && in.More(); ++step) {
        const uint8_t kind = in.Take<uint8_t>();
        const uint8_t pick = in.Take<uint8_t>();
        // With the top bit of pick set, the text comes from the input. Otherwise pick chooses a
        // fixed value: 20 % 11 = 9 gives "99999999999".
        const std::string value = (pick & 0x80) ? in.Text(12) : k_values[pick % (sizeof(k_values) / sizeof(k_values[0]))];
        // Read for every kind, even those that ignore it, so the leading bytes of a step are laid
        // out alike whatever the kind.
        const char* name = k_names[in.Take<uint8_t>() % (sizeof(k_names) / sizeof(k_names[0]))];
        switch (kind % 6) {
            case 0: {
                MenuEvent event;
                event.action = name;
                event.argument = value;
                event.checked = in.Take<uint8_t>() & 1;
                event.value = in.Take<float>();
                event.value2 = in.Take<float>();
                // The remainder keeps the sign of the byte, so the pointer is -1, 0 or 1; -3 % 2
                // gives -1.
                event.pointer = in.Take<int8_t>() % 2;
                ((in.Take<uint8_t>() & 1) ? static_cast<ToolMenuHandler*>(sliceMenu) : menu)->EventReceiver_OnEvent(event);
                break;
            }
            case 1:
                hand->SetPosition({in.Take<float>(), in.Take<float>(), in.Take<float>()});
                // No step sends a press, so the logic meets each release without one before it, at
                // whatever position the hand was just given.
                logic->OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger);
                break;
            case 2:
                tool.GetRadialMenu()->Trigger(in.Take<uint8_t>() % 5, in.Take<uint8_t>() % 4);
                break;
            case 3:
                // Nothing tells the tool of the new sizes or state; they show when it next calls a
                // service. Only x varies, while y and z keep their ordinary values.
                stack = {in.Take<float>(), 64.0f, 64.0f};
                voxel = {in.Take<float>(), 1.0f, 1.0f};
                clientState = in.Take<uint8_t>() % 5;
                break;
            case 4:
                // The renderer answers a cast with a ray of samples.
                caster.SetRayResults({{in.Take<float>(), in.Take<float>(), in.Take<float>()}}, {{1, 1, 1}}, {{1, 1, 1}});
                break;
            default:
                tool.Update(in.Take<float>());
                menu->Update(0.016f);
                caster.Update();
                break;
        }
        // The limits are checked after every step, so an abort points at the step that broke them.
        const float distance = logic->GetShape().maxDistance;
        const float scale = logic->GetBoxScale();
        const glm::vec2 thresholds = caster.GetDistanceThresholds();
        // The range is tested in negated form so that NaN fails too: NaN >= 0.0025f is false, and
        // the negation aborts. An infinite scale would pass the > 0 test, hence the extra
        // isfinite.
        if (!(distance >= 0.0025f && distance <= 0.5f) || !(scale > 0.0f) || !std::isfinite(scale)) std::abort();
        // NaN > y is false, so the order test alone would let NaN through; the finite tests come
        // first. Equal thresholds are accepted.
        if (!std::isfinite(thresholds.x) || !std::isfinite(thresholds.y) || thresholds.x > thresholds.y) std::abort();
        const int side = ConfigManager::GetIntVariable("sliceSizeR");
        if (side < 1 || side > DVIDGrabber::k_maxSliceSide) std::abort();
    }
    return 0;
}
