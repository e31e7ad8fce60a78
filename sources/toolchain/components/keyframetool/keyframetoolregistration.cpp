/*
 * Enters the logic and scene components by type and name, and the menu handler through a creator
 * that also installs it as the tool's menu handler.
 */
#include "toolchain/components/keyframetool/keyframetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/keyframetool/keyframetoolscene.h"

void RegisterKeyFrameTool(ComponentRegistry& registry, const KeyFrameToolServices& services) {
    registry.Register<KeyFrameToolLogic>("KeyFrameToolLogic", services);
    registry.Register<KeyFrameToolScene>("KeyFrameToolScene", services);
    // The services are captured by value, so the creator can run after the caller's reference has
    // ended.
    registry.RegisterCreator("KeyFrameToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<KeyFrameToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}
