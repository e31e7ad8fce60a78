/*
 * Registers the proofreading scene by its type alone and the hand's logic through a creator,
 * because the logic must be given the shared services once it is added to its tool.
 */
#include "toolchain/components/proofreadtool/proofreadtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/proofreadtool/proofreadtoollogic.h"
#include "toolchain/components/proofreadtool/proofreadtoolscene.h"

void RegisterProofreadTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    registry.Register<ProofreadToolScene>("ProofreadToolScene");
    registry.RegisterCreator("ProofreadToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        ProofreadToolLogic* logic = tool.AddComponent<ProofreadToolLogic>();
        logic->SetServices(services);
        return logic;
    });
}
