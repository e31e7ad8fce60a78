#include "toolchain/components/coordinatetool/coordinatetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"
#include "toolchain/components/coordinatetool/coordinatetoolmenuhandler.h"

void RegisterCoordinateTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    registry.RegisterCreator("CoordinateReaderScene", [services](Toolchain& tool) -> ToolComponent* {
        CoordinateReaderScene* scene = tool.AddComponent<CoordinateReaderScene>();
        scene->SetServices(services);
        // The tool has no logic: its menu comes with its scene.
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<CoordinateToolMenuHandler>(tool.GetDescription(), tool.IsRightHand()));
        return scene;
    });
}
