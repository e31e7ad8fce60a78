#include "toolchain/components/drawingtool/drawingtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"

void RegisterDrawingTool(ComponentRegistry& registry, std::shared_ptr<const DrawingToolServices> services) {
    registry.RegisterCreator("DrawingToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        DrawingToolLogic* logic = tool.AddComponent<DrawingToolLogic>();
        logic->SetServices(services);
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<DrawingToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(),
                                                                         tool, services));
        return logic;
    });
}
