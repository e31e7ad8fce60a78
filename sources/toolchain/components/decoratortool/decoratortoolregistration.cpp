/*
 * Registers the scene, the logic and the menu handler under the names by which tools ask for them,
 * passing the shared services to the two that need them.
 */
#include "toolchain/components/decoratortool/decoratortoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"

void RegisterDecoratorTool(ComponentRegistry& registry, std::shared_ptr<const DecoratorToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<DecoratorToolMenuHandler>(tool, [&] {
            return std::make_unique<DecoratorToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool,
                                                              services);
        });
    };
    registry.Register<DecoratorToolScene>("DecoratorToolScene");
    registry.RegisterCreator("DecoratorToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        DecoratorToolLogic* logic = tool.AddComponent<DecoratorToolLogic>();
        // Services are set before the handler is installed and before the logic is returned to the
        // caller.
        logic->SetServices(services);
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("DecoratorToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
