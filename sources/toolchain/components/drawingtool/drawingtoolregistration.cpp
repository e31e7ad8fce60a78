#include "toolchain/components/drawingtool/drawingtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"

void RegisterDrawingTool(ComponentRegistry& registry, std::shared_ptr<const DrawingToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<DrawingToolMenuHandler>(tool, [&] {
            return std::make_unique<DrawingToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool, services);
        });
    };
    registry.RegisterCreator("DrawingToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        DrawingToolLogic* logic = tool.AddComponent<DrawingToolLogic>();
        logic->SetServices(services);
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("DrawingToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
