// Controller scripts as a user could write them for `view --controllers`: the text is parsed,
// replayed into the scripted OpenVR runtime, read back by the OpenVR back end and handed to
// the tool chains, which point the hands at a display without graphics, press, release and
// grab its handle. A bounded number of frames per input keeps each run short.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzzsupport.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzvr/vivevr/vivevr.h"
#include "menustates/menustatemachine.h"
#include "platform/controllerscript.h"
#include "platform/openvrscripted.h"
#include "toolchain/toolchainmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr int k_maxFrames = 400;
constexpr double k_frameSeconds = 1.0 / 60.0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    KZ::GUIGraphics::SetEnabled(false);
    const std::string text(reinterpret_cast<const char*>(data), size);
    OpenVR::ControllerScript script = OpenVR::ParseControllerScript(text);
    if (script.badLine > 0 && script.reason.empty()) __builtin_trap();
    const double last = script.steps.empty() ? 0.0 : script.steps.back().seconds;

    OpenVR::ScriptedRuntime runtime;
    OpenVR::Runtime* previous = OpenVR::SetRuntime(&runtime);
    {
        KZ::EventManager events;
        VirtualDisplay display;
        display.InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
        display.SetEventManager(&events);
        display.SetHandleObjectTransform(display.GetLayout().GetHandleOffset());
        display.SetEnabled(true);
        ObjectScene objects;
        objects.Add(display.GetHandleObject(), "Default");
        MenuStateMachine menus(&display);
        menus.PushState<StartupMenuState>(1);
        menus.PushState<HelpMenuState>(1);
        ToolchainServices services;
        services.display = &display;
        services.menus = &menus;
        services.objects = &objects;
        ToolchainManager tools(services);

        OpenVR::ControllerScriptPlayer player(runtime, std::move(script));
        player.Begin();
        KZ::VR::ViveVR vr;
        if (vr.Init(0, 0)) {
            // Frames of 1/60 s, skipping ahead over long pauses so every step plays.
            double t = 0.0;
            for (int frame = 0; frame < k_maxFrames && player.Advance(t); ++frame) {
                vr.Update(static_cast<float>(k_frameSeconds));
                vr.PollEvents(tools);
                tools.Update(static_cast<float>(k_frameSeconds));
                display.Update(static_cast<float>(k_frameSeconds));
                t = std::max(t + k_frameSeconds, frame % 8 == 7 ? last : 0.0);
            }
            vr.PollEvents(tools);
        }
        tools.OnControllersChanged({}, nullptr, nullptr);
    }
    OpenVR::SetRuntime(previous);
    return 0;
}
