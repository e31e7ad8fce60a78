#include "toolchain/components/cutplanetool/cutplanetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/cutplanetool/cutplanetoollogic.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"

void RegisterCutPlaneTool(ComponentRegistry& registry, std::shared_ptr<const CutPlaneToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<CutPlaneToolMenuHandler>(tool, [&] {
            return std::make_unique<CutPlaneToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool, services);
        });
    };
    registry.Register<CutPlaneToolScene>("CutPlaneToolScene");
    registry.RegisterCreator("CutPlane", [services, handler](Toolchain& tool) -> ToolComponent* {
        CutPlaneLogic* logic = tool.AddComponent<CutPlaneLogic>();
        logic->SetServices(services);
        // The tool's menu is the cut-plane menu, whatever layout the list names.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("CutPlaneToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
