/*
 * Gives the mesh corrector closures that look up the current and the previous project at the
 * moment of the call and reduce the project to its mesh set and mesh manager. The prompt and the
 * menu state machine are kept as handles and turned into pointers at call time, while the world
 * transform and the geometry renderer are copied once as pointers. The finished struct goes out
 * shared and const.
 */
#include "application/services/tools/coremeshcorrectortool.h"

#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "application/core/corehandedin.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolservices.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

MeshCorrectorTarget TargetOf(VoxelProject* project) {
    MeshCorrectorTarget target;
    // Without a project the target stays as default-constructed, so the caller still gets a value
    // to test.
    if (!project) return target;
    target.set = project->GetMeshSetPtr();
    target.manager = project->GetMeshManager();
    return target;
}

}  // namespace

std::shared_ptr<const MeshCorrectorToolServices> MakeMeshCorrectorToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    VirtualDisplay* const virtualDisplay = HandedIn(core, objects.virtualDisplay, "virtual display");
    auto s = std::make_shared<MeshCorrectorToolServices>();
    s->current = [projects] { return TargetOf(projects->GetCurrentProject()); };
    s->previous = [projects] { return TargetOf(projects->GetPreviousProject()); };
    s->prompt = [confirmationPrompt = core.HandLater(&SessionObjects::confirmationPrompt)] { return confirmationPrompt; };
    s->pointsAtMenu = [virtualDisplay, menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)](const KZ::VR::IControllerPtr& controller) {
        MenuStateMachine* menus = menuStateMachine;
        VirtualDisplay* display = virtualDisplay;
        // The intersection is asked for only while a menu is open; a distance above 0 counts as
        // pointing at it.
        return menus && display && menus->IsMenuOpen() && display->GetIntersection(controller, true).distance > 0.0f;
    };
    s->world = objects.worldTransform;
    s->geometry = objects.geometryRenderer;
    return s;
}
