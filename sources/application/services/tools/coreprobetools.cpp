/*
 * Connects the ray caster and the DVID slice tool to the session and registers them. The two
 * service structs are built by value from closures that look up the project when called, so they
 * follow a project being opened, closed or switched. Some ray caster services ask the current
 * project and others the open one, and the slice tool works on the open one throughout.
 * Multiplayer, VR and label objects are turned from handles into pointers at each call, with a
 * neutral result when they are missing.
 */
#include "application/services/tools/coreprobetools.h"

#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "application/core/corehandedin.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/usergeometrysync.h"
#include "projects/voxelproject/voxelproject.h"
#include "raycaster/raycaster.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolregistration.h"
#include "toolchain/components/raycastertool/raycastertoolregistration.h"

namespace {

RayCasterToolServices MakeRayCasterToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    RayCasterToolServices s;
    // The return type is spelled out because the two branches, a RayCaster pointer and nullptr,
    // must meet in one pointer type; null means no current project or no ray caster.
    s.rayCaster = [projects]() -> RayCaster* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetRayCaster() : nullptr;
    };
    s.transformation = [projects]() -> ITransformation* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetTransformation() : nullptr;
    };
    // Reports the open project's stack and voxel size. Both tests come before the first write, so
    // on false the caller's two vectors are unchanged.
    s.openVolume = [projects](glm::vec3& stack, glm::vec3& voxel) {
        VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject());
        if (!open) return false;
        ProjectIO::Project store = open->GetProjectFile();
        // A project with an empty project file has no voxel size to read, so it counts as no open
        // volume.
        if (store.IsEmpty()) return false;
        stack = open->GetStackSize();
        voxel = store.GetVoxelSize();
        return true;
    };
    // Asks the current project, not the open one that openVolume asks, and gives the unit in place
    // of the voxel size.
    s.currentVolume = [projects](glm::vec3& stack, std::string& unit) {
        VoxelProject* project = projects->GetCurrentProject();
        if (!project) return false;
        stack = project->GetStackSize();
        unit = project->GetProjectUnit();
        return true;
    };
    // Sets a flag on the octree driver instead of returning a result; the hit is not available
    // when this call returns. Without a project the request is dropped.
    s.requestCast = [projects] {
        if (VoxelProject* project = projects->GetCurrentProject()) project->GetOctreeDriver().SetGetIntenVsDis(true);
    };
    s.clientState = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        // State 0 stands in for a missing client, so callers need no null test of their own.
        return client ? client->GetState() : 0;
    };
    s.shareSite = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](const glm::mat4& box) {
        // The site is passed on whenever a client exists; the connection state is not tested here.
        if (MultiplayerClient* client = multiplayerClient) client->UpdateRayCasterTransform(box);
    };
    s.shareSaved = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](bool saved) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateIsRayCasterSaved(saved);
    };
    s.lines = objects.userGeometrySync;
    return s;
}

// The grabber and transformation are read from the base project type, so here they do not depend
// on the project being a voxel project. Setting the cut plane does need one.
DVIDSliceToolServices MakeDVIDSliceToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    GeometryRenderer* const geometryRenderer = HandedIn(core, objects.geometryRenderer, "geometry renderer");
    const OpenProjects* const projects = objects.projects;
    DVIDSliceToolServices s;
    s.projectOpen = [projects] { return projects->GetProject() != nullptr; };
    s.grabber = [projects]() -> DVIDGrabber* {
        BaseProject* project = projects->GetProject();
        return project ? project->GetDVIDGrabber() : nullptr;
    };
    s.transformation = [projects]() -> ITransformation* {
        BaseProject* project = projects->GetProject();
        return project ? project->GetTransformation() : nullptr;
    };
    s.setCutPlane = [projects](const glm::vec4& plane) {
        // The plane is dropped when the open project does not convert to a voxel project.
        if (VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject())) open->SetCutPlaneObject(plane, false);
    };
    s.vrState = [vrSelector = core.HandLater(&SessionObjects::vrSelector)] {
        const VRSelector* selector = vrSelector;
        return selector ? selector->GetCurrentState() : 0;
    };
    // The label is made once and drawn as a billboard each frame it is asked for.
    auto label = std::make_shared<std::shared_ptr<KZ::Texture>>();
    // The closure holds a shared pointer to the texture pointer: copies of the closure then share
    // one cached label, and the const call operator can still fill it in.
    s.showHint = [label, geometryRenderer, labelTextures = core.HandLater(&SessionObjects::labelTextures)](const glm::vec3& at) {
        GeometryRenderer* geometry = geometryRenderer;
        LabelTextureFactory* factory = labelTextures;
        // Both are tested before the cache is touched, so a factory that arrives later still gets
        // to make the label on the next call.
        if (!geometry || !factory) return;
        if (!*label) {
            const int32_t font = KZ::TextEngine::GetInstance().GetFontIndex("ScaleBar");
            *label = factory->GetLabelTexture(DVIDSliceToolLogic::k_hint, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                              font, glm::ivec2(200, 20), true);
        }
        // A label that could not be made leaves the cache empty; nothing is drawn now and the next
        // call tries again.
        if (!*label) return;
        // The vertex is added first, then the texture is set, and EndBillboards closes the batch.
        // The last pair of numbers is half the label size: 200 / 2 = 100 and 20 / 2 = 10.
        geometry->AddVertex(at, 0.0012f, glm::ivec4(255, 0, 0, 255));
        geometry->SetBillboardTexture(*label, glm::ivec2(200, 20), glm::ivec2(100, 10));
        geometry->EndBillboards();
    };
    return s;
}

}  // namespace

void RegisterProbeTools(ComponentRegistry& registry, Core& core) {
    // The structs are temporaries passed straight to the registrations; they hold closures and
    // pointers, so the session objects must outlive the tools.
    RegisterRayCasterTool(registry, MakeRayCasterToolServices(core));
    RegisterDVIDSliceTool(registry, MakeDVIDSliceToolServices(core));
}
