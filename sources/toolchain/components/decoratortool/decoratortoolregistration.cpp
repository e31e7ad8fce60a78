#include "toolchain/components/decoratortool/decoratortoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"

void RegisterDecoratorTool(ComponentRegistry& registry, std::shared_ptr<const DecoratorToolServices> services) {
    registry.Register<DecoratorToolScene>("DecoratorToolScene");
    registry.RegisterCreator("DecoratorToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        DecoratorToolLogic* logic = tool.AddComponent<DecoratorToolLogic>();
        logic->SetServices(services);
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<DecoratorToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(),
                                                                           tool, services));
        return logic;
    });
}
