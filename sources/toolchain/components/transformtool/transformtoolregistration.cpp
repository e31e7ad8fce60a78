#include "toolchain/components/transformtool/transformtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/transformtool/transformtoollogic.h"
#include "toolchain/components/transformtool/transformtoolmenuhandler.h"
#include "toolchain/components/transformtool/transformtoolscene.h"

void RegisterTransformTool(ComponentRegistry& registry, std::shared_ptr<const TransformToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<TransformToolMenuHandler>(tool, [&] {
            return std::make_unique<TransformToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool,
                                                              services);
        });
    };
    registry.Register<TransformToolScene>("TransformationToolScene");
    registry.RegisterCreator("TransformationTool", [services, handler](Toolchain& tool) -> ToolComponent* {
        TransformToolLogic* logic = tool.AddComponent<TransformToolLogic>();
        logic->SetServices(services);
        // The tool's menu is the transformation menu, whatever layout the list names.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("TransformationToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
