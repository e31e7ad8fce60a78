/*
 * Makes the tool's logic and its menu handler available to the toolchain under their names. Both
 * creators go through one shared lambda, so that either route installs the handler in the same
 * way.
 */
#include "toolchain/components/multivariatetool/multivariatetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/multivariatetool/multivariatedatatoollogic.h"
#include "toolchain/components/multivariatetool/multivariatedatatoolmenuhandler.h"

void RegisterMultivariateTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        // The inner lambda captures by reference and must therefore run before this call returns.
        return InstallMenuHandler<MultivariateDataToolMenuHandler>(tool, [&] {
            return std::make_unique<MultivariateDataToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(),
                                                                     services);
        });
    };
    // The creators hold copies of the services pointer, which keeps the services alive as long as
    // the creators exist.
    registry.RegisterCreator("MultivariateDataToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        MultivariateDataToolLogic* logic = tool.AddComponent<MultivariateDataToolLogic>();
        logic->SetServices(services);
        // A tool without a menu gets the logic alone.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("MultivariateDataToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
