/*
 * Registers the tool's logic, scene and menu handler by name, all sharing one services object.
 */
#include "toolchain/components/meshreviewtool/meshreviewtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/meshreviewtool/meshreviewtoollogic.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolmenuhandler.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"

void RegisterMeshReviewTool(ComponentRegistry& registry, std::shared_ptr<const MeshToolServices> services) {
    registry.Register<MeshReviewToolLogic>("MeshReviewToolLogic", services);
    registry.Register<MeshReviewToolScene>("MeshReviewToolScene", services);
    // The handler needs its own creator because it must also be set as the toolchain's menu
    // handler. The lambda's copy of the pointer keeps the services alive.
    registry.RegisterCreator("MeshReviewToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<MeshReviewToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}
