#include "toolchain/componentregistry.h"

#include "kzframework/kzassert.h"
#include "toolchain/defaulttoolmenuaction.h"
#include "toolchain/defaulttoolobjectmover.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/movementcomponent.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/teleportcomponent.h"
#include "toolchain/toollogic.h"

void ComponentRegistry::Add(const std::string& name, Creator creator) {
    Print(LogInfo, "Registered toolchain class: %s", name.c_str());
    m_creators[name] = std::move(creator);
}

void ComponentRegistry::RegisterAll() {
    Register<DefaultToolScene>("DefaultToolScene");
    Register<DefaultToolDevices>("DefaultToolDevices");
    Register<LinePointerComponent>("LinePointerComponent");
    // Until the tools' own classes exist, each tool's logic is a component that takes no events
    // and its scene shows the plain controller.
    for (const char* scene : {"CutPlaneToolScene", "TransformationToolScene", "SWCToolScene", "CountingToolScene",
                              "MeasuringToolScene", "RoiToolScene", "CoordinateReaderScene", "OnionTrackerToolScene",
                              "DecoratorToolScene", "MeshCorrectorToolScene", "PointTracerToolScene", "KeyFrameToolScene",
                              "ProofreadToolScene", "MeshReviewToolScene", "DVIDSliceToolScene", "DroneDirectorToolScene"})
        Register<DefaultToolScene>(scene);
    Register<TransformationTool>("TransformationTool");
    Register<CutPlane>("CutPlane");
    Register<TeleportComponent>("TeleportComponent");
    Register<SwipeControlComponent>("SwipeControlComponent");
    Register<MovementComponent>("MovementComponent");
    // The manager's own parts: a tool that names them holds the ones the manager drives (a
    // tool built without a manager gets its own), and a tool has one radial menu whoever made it.
    Add("DefaultToolMenuAction", [](Toolchain& tool) -> ToolComponent* {
        const ToolContext* context = tool.GetContext();
        if (context && context->menuActions[tool.IsRightHand() ? 0 : 1])
            return tool.AdoptComponent(context->menuActions[tool.IsRightHand() ? 0 : 1]);
        return tool.AddComponent<DefaultToolMenuAction>();
    });
    Add("DefaultToolObjectMover", [](Toolchain& tool) -> ToolComponent* {
        const ToolContext* context = tool.GetContext();
        if (context && context->objectMover) return tool.AdoptComponent(context->objectMover);
        return tool.AddComponent<DefaultToolObjectMover>();
    });
    Add("RadialMenuComponent", [](Toolchain& tool) -> ToolComponent* {
        if (!tool.GetRadialMenu())
            tool.SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, tool.IsRightHand()));
        return tool.GetRadialMenu();
    });
}

ToolComponent* ComponentRegistry::Create(Toolchain& toolchain, const std::string& className) const {
    const auto found = m_creators.find(className);
    return found == m_creators.end() ? nullptr : found->second(toolchain);
}
