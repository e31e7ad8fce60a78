/*
 * Registers a creator for the label tool's logic, which gets its services right after being added;
 * the captured shared pointer keeps them alive as long as the creator.
 */
#include "toolchain/components/labeltool/labeltoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/labeltool/labeltoollogic.h"

void RegisterLabelTool(ComponentRegistry& registry, std::shared_ptr<const LabelToolServices> services) {
    registry.RegisterCreator("LabelToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        LabelToolLogic* logic = tool.AddComponent<LabelToolLogic>();
        logic->SetServices(services);
        return logic;
    });
}
