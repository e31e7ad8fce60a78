/*
 * Builds the callbacks through which the transformation tool reaches the session, and bakes
 * surface placements into the stored meshes. Registration captures the open projects as a pointer
 * and other objects as handles, so a callback looks up its target when it runs and does nothing,
 * or returns a default or an error, when that target is null. The alignment save keeps a strict
 * order: collect the moved meshes, read them back, write them all, and only then change the
 * geometry and transforms in memory.
 */
#include "application/services/tools/coretransformtool.h"

#include <memory>
#include <vector>

#include <glm/matrix.hpp>

#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "scene/pdbmanager/pdbmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzraypick.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/usergeometrysync.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/transformtool/transformtoolregistration.h"
#include "toolchain/toolchainmanager.h"

namespace {

// The choice is made anew on each call, so a callback follows a change of project. The result can
// be null, and the callers test it before use.
VoxelProject* Target(const OpenProjects& projects, bool attached) {
    return attached ? projects.GetAttachedProject() : BaseProject::ToVoxelProject(projects.GetProject());
}

// The comparison is exact: a matrix that differs from the identity by rounding alone counts as
// moved.
bool IsIdentity(const glm::mat4& m) { return m == glm::mat4(1.0f); }

// Inside a closed mesh, or within the sphere's reach of its surface.
bool Touches(const MeshSet& set, SurfaceMesh& mesh, const glm::vec3& world) {
    // A mesh whose pick structure is missing or not yet built never counts as touched.
    const KZ::RayPick* pick = mesh.GetPickStructure();
    if (!pick || !pick->IsBuilt()) return false;
    // The point is taken into the mesh's own space, so the 0.05 radius below is in mesh units:
    // under a world matrix that scales by 2 it reaches 0.1 in the world.
    const glm::vec3 local(glm::inverse(set.GetMeshWorldMatrix(mesh)) * glm::vec4(world, 1.0f));
    if (pick->SphereTouches(local, 0.05f)) return true;
    float distance = 0.0f;
    int hits = 0;
    // A point deep inside lies beyond the radius, so the crossings along +x are counted: 1 means
    // inside, 2 means the ray entered and left again, so outside. The parity tells this only for a
    // closed mesh.
    return pick->IntersectRay(local, glm::vec3(1.0f, 0.0f, 0.0f), distance, hits) && hits % 2 == 1;
}

}  // namespace

bool SaveSurfaceAlignment(VoxelProject& project, std::string& error) {
    const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr();
    MeshManager* manager = project.GetMeshManager();
    if (!set || !manager) {
        error = "the project has no surfaces";
        return false;
    }
    const glm::mat4 local = set->GetLocalMatrix();
    const glm::mat4 localInverse = glm::inverse(local);
    // Keeps the mesh alive through the save and fixes its matrix once, so that the record and the
    // geometry in memory get the same one.
    struct Moved {
        std::shared_ptr<SurfaceMesh> mesh;
        glm::mat4 bake;
    };
    std::vector<Moved> moved;
    for (const MeshSet::MeshPtr& mesh : set->GetMeshesCopy()) {
        if (!mesh) continue;
        // Once set and mesh transforms are the identity, local * bake must equal the former set *
        // mesh * local. With local a scale by 2 and the mesh moved 4 along x, bake is a move by 2:
        // 2 * (p + 2) = 2p + 4.
        const glm::mat4 bake = localInverse * set->GetTransform() * mesh->GetTransform() * local;
        if (!IsIdentity(bake)) moved.push_back({mesh, bake});
    }
    // Read every moved mesh back first: a mesh that cannot be read stops the save before any
    // record is written.
    for (const Moved& m : moved) {
        if (!m.mesh->HasVertexData() && !m.mesh->DownloadGeometry(false)) {
            error = "the geometry of " + m.mesh->GetName() + " could not be read back";
            for (const Moved& other : moved) other.mesh->ReleaseGeometry();
            return false;
        }
    }
    ProjectIO::DBAccessor db = project.GetProjectFile().GetDBAccessor();
    for (size_t i = 0; i < moved.size(); ++i) {
        const Moved& m = moved[i];
        if (m.mesh->SaveToDatabase(db, glm::vec3(0.0f), glm::vec3(0.0f), manager->GetMeshColor(m.mesh), m.bake))
            continue;
        error = "the mesh " + m.mesh->GetName() + " could not be written";
        // The records already written go back to the unmoved geometry.
        for (size_t j = 0; j < i; ++j) {
            // The vertices in memory are still unmoved here, as they are transformed only after
            // every write has succeeded, so the identity matrix writes them as they were.
            SurfaceMesh& done = *moved[j].mesh;
            done.SaveToDatabase(db, done.GetBoxMin(), done.GetBoxMax(), manager->GetMeshColor(moved[j].mesh), glm::mat4(1.0f));
        }
        // Released only after the restore above, which still needs the vertices.
        for (const Moved& other : moved) other.mesh->ReleaseGeometry();
        return false;
    }
    // The vertices move first, because the pick structure and the upload must show the new
    // positions. The mesh transform then drops to the identity, or the move would be applied
    // twice.
    for (const Moved& m : moved) {
        m.mesh->TransformGeometryInPlace(m.bake);
        m.mesh->BuildPickStructure(false);
        m.mesh->Upload(true);
        m.mesh->SetTransform(glm::mat4(1.0f));
        set->SaveMeshTransform(glm::mat4(1.0f), m.mesh->GetName());
    }
    // The set's own transform is part of each bake, so it is reset too. With no moved mesh the
    // loops do nothing and the save still succeeds, reporting 0 meshes.
    set->SetTransform(glm::mat4(1.0f));
    set->SetTransformDirty(true);
    Print(LogInfo, "Surface alignment saved into %zu meshes", moved.size());
    return true;
}

void RegisterTransformationTool(ComponentRegistry& registry, Core& core) {
    const SessionObjects objects = core.Objects();
    // The callbacks copy this pointer, not the local struct, so the open projects must outlive the
    // registered tool.
    const OpenProjects* const projects = objects.projects;
    auto s = std::make_shared<TransformToolServices>();
    s->project = [projects](bool attached) {
        TransformProject view;
        VoxelProject* project = Target(*projects, attached);
        // Without a project or its transformation the tool gets a default-made view.
        if (!project || !project->GetTransformation()) return view;
        view.transformation = project->GetTransformation();
        view.meshes = project->GetMeshSetPtr().get();
        if (MeshManager* manager = project->GetMeshManager()) view.selectedMesh = manager->GetSelectedMesh();
        view.surfacesOnly = project->GetMoveMeshOnly();
        return view;
    };
    s->markDirty = [projects](bool attached) {
        if (VoxelProject* project = Target(*projects, attached)) project->SetIsTransformationDirty(true);
    };
    s->showBoundingBox = [projects](bool attached, bool visible, const glm::ivec4& colour) {
        if (VoxelProject* project = Target(*projects, attached)) project->SetBoundingBoxEnabled(visible, colour);
    };
    s->setSurfacesOnly = [projects](bool attached, bool on) {
        if (VoxelProject* project = Target(*projects, attached)) project->SetMoveMeshOnly(on);
    };
    s->hasMolecules = [projects](bool attached) {
        VoxelProject* project = Target(*projects, attached);
        return project && project->GetPDBManager() && project->GetPDBManager()->HasPDBs();
    };
    s->touchesMeshes = [projects](bool attached, const glm::vec3& world) {
        VoxelProject* project = Target(*projects, attached);
        const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
        if (!set) return false;
        for (const MeshSet::MeshPtr& mesh : set->GetMeshesCopy())
            if (mesh && Touches(*set, *mesh, world)) return true;
        return false;
    };
    // Finds the chain by controller identity, right hand first. The result is a plain pointer that
    // does not extend the chain's life.
    s->toolchainFor = [toolchainManager = core.HandLater(&SessionObjects::toolchainManager)](const KZ::VR::IControllerPtr& controller) -> Toolchain* {
        ToolchainManager* tools = toolchainManager;
        if (!tools || !controller) return nullptr;
        for (bool right : {true, false})
            if (const ToolchainPtr& tool = tools->GetTool(right); tool && tool->m_controller == controller) return tool.get();
        return nullptr;
    };
    s->toolName = [toolchainManager = core.HandLater(&SessionObjects::toolchainManager)](bool right) {
        ToolchainManager* tools = toolchainManager;
        return tools ? tools->GetToolName(right) : std::string();
    };
    s->narrationState = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] { return narrationPlayer ? narrationPlayer->GetState() : 0; };
    s->multiplayerState = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] { return multiplayerClient ? multiplayerClient->GetState() : 0; };
    s->pauseNarration = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] {
        if (NarrationPlayer* player = narrationPlayer) player->PausePlaying();
    };
    s->recaptureKeyFrame = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] {
        KeyFrameManager* keys = keyFrames;
        // A time of (-1, -1) at index 1 blocks the store, as does a missing manager.
        if (keys && keys->GetKeyFrameTime(1) != std::make_pair(-1, -1)) keys->StoreWorldStateKeyFrame();
    };
    s->capturingKeyFrames = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] { return keyFrames && keyFrames->GetIsCapturing(); };
    s->notify = [hudObject = core.HandLater(&SessionObjects::hud)](const std::string& text, int milliseconds) {
        if (HUD* hud = hudObject) hud->ShowNotification(text, milliseconds);
    };
    s->shareMeshTransform = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](const std::string& name, const glm::mat4& transform) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateMeshTransforms(name, transform);
    };
    s->toggleRotation = [projects, multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        VoxelProject* project = Target(*projects, false);
        if (!project) return;
        MultiplayerClient* client = multiplayerClient;
        const int state = client ? client->GetState() : 0;
        // The new value is the opposite of the project's own flag, which stays untouched here in
        // the Connected state.
        const bool spin = !project->GetRotateZ();
        // In a room the shared flag turns the data for everyone; a recording also keeps it here.
        if (client && client->IsActiveState()) client->UpdateSpinData(spin);
        if (state != MultiplayerClient::Connected) project->SetRotateZ(spin);
    };
    s->resetPlace = [projects](bool attached) {
        if (VoxelProject* project = Target(*projects, attached)) project->ResetPositionInRoom();
    };
    s->saveSurfaceAlignment = [projects](std::string& error) {
        VoxelProject* project = projects->GetCurrentProject();
        if (!project) {
            error = "no project is open";
            return false;
        }
        return SaveSurfaceAlignment(*project, error);
    };
    // Unlike the handles above, these two are read once, from the objects as they are at
    // registration.
    s->geometry = objects.geometryRenderer;
    s->lines = objects.userGeometrySync;
    RegisterTransformTool(registry, std::move(s));
}
