// Reads arbitrary bytes as a tool list ("Toolchain.xml", first byte 'T') or as the controller
// constants ("ControllerConstants.xml", any other first byte), then uses what was read: every
// tool taken into a hand with its events and update, every label drawn.
#include <cstdint>
#include <memory>
#include <string>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/componentregistry.h"
#include "toolchain/controllerlabels.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/toolfactory.h"
#include "fuzzsupport.h"

// The byte that picks the parser is cut off before the rest becomes the text. On the tool-list
// path a ToolFactory over a filled ComponentRegistry parses it, and the names it then holds are
// used to fetch tools that all share one controller. On the other path the text goes to a
// ControllerLabels, which draws for tools made here by name. No result is compared, so trouble
// shows as a crash, a hang or a failed check in the called code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoggingFunc = nullptr;
    QvFuzz::QuietEngine(1, true);
    // Must come before the text is built: with size 0, size - 1 would wrap to a huge length and
    // data[0] would read past the input.
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto controller = std::make_shared<KZ::VR::DesktopController>("hand");
    controller->SetRightHand(true);
    if (data[0] == 'T') {
        ComponentRegistry registry;
        registry.RegisterAll();
        ToolFactory factory;
        factory.SetRegistry(&registry);
        factory.LoadToolListText(text);
        for (const auto& [name, unused] : factory.GetRightTools()) {
            // Both hands are asked for a name from the right-hand list, and the result is used
            // without a null test, so the left lookup must answer such names too.
            for (int hand : {0, 1}) {
                ToolchainPtr tool = hand ? factory.GetRightTool(name) : factory.GetLeftTool(name);
                tool->m_controller = controller;
                tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonTouch(controller, nullptr, KZ::VR::ButtonPad); });
                tool->Update(0.01f);
                if (DefaultToolScene* scene = tool->GetScene())
                    for (const MovingPart& part : scene->GetMovingParts()) part.Pose(controller->GetAxes(), controller->GetButtonStates());
                factory.GetDisplayTool(name, hand);
            }
        }
        factory.RebuildToolLists(true);
        return 0;
    }
    GeometryRenderer geometry(0);
    ControllerLabelServices services;
    services.geometry = &geometry;
    ControllerLabels labels(services);
    labels.LoadConstantsText(text);
    // Fixed names, so labels are drawn whatever the text held; with three states each, DrawLabels
    // runs nine times per input.
    for (const char* name : {"transformTool", "CutplaneTool", ""}) {
        Toolchain tool(ToolDescription::Named(name), true);
        for (int32_t state : {0, 1, -1}) {
            tool.m_labelState = state;
            labels.DrawLabels(*controller, &tool);
        }
    }
    return 0;
}
