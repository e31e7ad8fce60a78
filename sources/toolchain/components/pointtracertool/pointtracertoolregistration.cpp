#include "toolchain/components/pointtracertool/pointtracertoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/pointtracertool/pointtracerlogic.h"
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"

void RegisterPointTracerTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    registry.RegisterCreator("PointTracerToolScene", [services](Toolchain& tool) -> ToolComponent* {
        PointTracerToolScene* scene = tool.AddComponent<PointTracerToolScene>();
        scene->SetServices(services);
        return scene;
    });
    registry.RegisterCreator("PointTracerLogic", [services](Toolchain& tool) -> ToolComponent* {
        PointTracerLogic* logic = tool.AddComponent<PointTracerLogic>();
        logic->SetServices(services);
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<PointTracerToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool));
        return logic;
    });
}
