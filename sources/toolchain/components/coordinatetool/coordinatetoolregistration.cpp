#include "toolchain/components/coordinatetool/coordinatetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"
#include "toolchain/components/coordinatetool/coordinatetoolmenuhandler.h"

void RegisterCoordinateTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    // The tool's menu handler, installed once: by the tool's scene when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [](Toolchain& tool) {
        return InstallMenuHandler<CoordinateToolMenuHandler>(tool, [&] {
            return std::make_unique<CoordinateToolMenuHandler>(tool.GetDescription(), tool.IsRightHand());
        });
    };
    registry.RegisterCreator("CoordinateReaderScene", [services, handler](Toolchain& tool) -> ToolComponent* {
        CoordinateReaderScene* scene = tool.AddComponent<CoordinateReaderScene>();
        scene->SetServices(services);
        // The tool has no logic: its menu comes with its scene.
        if (tool.GetMenuHandler()) handler(tool);
        return scene;
    });
    registry.RegisterCreator("CoordinateToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
