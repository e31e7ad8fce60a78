/*
 * Gives the mesh corrector tool its access to the session: the current and previous projects'
 * meshes, the prompt and a menu hit test, each looked up when the tool asks, so that a project
 * switch is followed.
 */
#include "coremeshcorrectortool.h"

#include "core.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolservices.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

MeshCorrectorTarget TargetOf(VoxelProject* project) {
    MeshCorrectorTarget target;
    // Without a project the target stays as default-constructed, so callers get an empty target
    // and not an error.
    if (!project) return target;
    target.set = project->GetMeshSetPtr();
    target.manager = project->GetMeshManager();
    return target;
}

}  // namespace

std::shared_ptr<const MeshCorrectorToolServices> MakeMeshCorrectorToolServices(Core& core) {
    auto s = std::make_shared<MeshCorrectorToolServices>();
    s->current = [&core] { return TargetOf(core.GetCurrentProject()); };
    s->previous = [&core] { return TargetOf(core.GetPreviousProject()); };
    s->prompt = [&core] { return core.GetConfirmationPrompt(); };
    s->pointsAtMenu = [&core](const KZ::VR::IControllerPtr& controller) {
        MenuStateMachine* menus = core.GetMenuStateMachine();
        VirtualDisplay* display = core.GetVirtualDisplay();
        // The controller counts as pointing at a menu only while one is open and the hit distance
        // is above zero; zero or less is a miss.
        return menus && display && menus->IsMenuOpen() && display->GetIntersection(controller, true).distance > 0.0f;
    };
    s->world = core.GetVRWorldTransform();
    s->geometry = core.GetGeometryRenderer();
    return s;
}
