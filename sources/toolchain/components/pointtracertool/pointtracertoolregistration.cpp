/*
 * Connects component names to functions that add the point tracer's scene, logic and menu handler
 * to a tool. The scene and the logic receive the same shared services right after they are added,
 * before the caller gets them. Both ways of installing the menu handler run one shared lambda.
 */
#include "toolchain/components/pointtracertool/pointtracertoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/pointtracertool/pointtracerlogic.h"
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"

void RegisterPointTracerTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [](Toolchain& tool) {
        return InstallMenuHandler<PointTracerToolMenuHandler>(tool, [&] {
            return std::make_unique<PointTracerToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool);
        });
    };
    registry.RegisterCreator("PointTracerToolScene", [services](Toolchain& tool) -> ToolComponent* {
        PointTracerToolScene* scene = tool.AddComponent<PointTracerToolScene>();
        scene->SetServices(services);
        return scene;
    });
    registry.RegisterCreator("PointTracerLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        PointTracerLogic* logic = tool.AddComponent<PointTracerLogic>();
        logic->SetServices(services);
        // An existing handler shows that the tool has a menu; without one, nothing is installed
        // here.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("PointTracerToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
