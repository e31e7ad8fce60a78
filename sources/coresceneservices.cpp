/*
 * Connects the drone camera, the screen saver and the arcball scene to Core. Plain pointers are
 * copied once, when the services are made, while whatever can change during a session (the
 * project, the client, the world state) is fetched inside a lambda at each call and checked for
 * null.
 */
#include "coresceneservices.h"

#include "core.h"
#include "foundation/voxels/octreedriver/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/itransformation.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/projectarcballscene.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

DroneCamera::Services MakeDroneCameraServices(Core& core) {
    DroneCamera::Services services;
    // These pointers are read once, so an object that Core creates or replaces later is not picked
    // up here.
    services.camera = core.GetCamera();
    services.worldTransform = core.GetVRWorldTransform();
    services.geometry = core.GetGeometryRenderer();
    services.images = core.GetImageRender();
    services.capture = core.GetCaptureManager();
    services.materialFactory = core.GetMaterialFactory();
    Core* session = &core;
    // False means there is no project or it has no transformation, and `centre` is then left
    // unchanged. Otherwise it is the project's local origin in world space.
    services.projectCentre = [session](glm::vec3& centre) {
        BaseProject* project = session->GetProject();
        ITransformation* transformation = project ? project->GetTransformation() : nullptr;
        if (!transformation) return false;
        centre = transformation->LocalToWorld(glm::vec3(0.0f));
        return true;
    };
    // Only a volume project has an octree driver; with another kind of project, or none, the head
    // position is ignored.
    services.setFakeHeadPosition = [session](const glm::vec3& head) {
        if (VoxelProject* project = BaseProject::ToVoxelProject(session->GetProject()))
            project->GetOctreeDriver().SetFakeHeadPosition(head);
    };
    // Read afresh every frame: the shared state is never cached.
    services.multiplayerState = [session] {
        const MultiplayerClient* client = session->GetMultiplayerClient();
        return client ? client->GetState() : 0;
    };
    services.firstSlotHead = [session] {
        const StateSync::WorldState* state = session->GetWorldState();
        // The identity matrix stands in for slot 0's head while there is no world state.
        return state ? state->GetHeadTransform(0) : glm::mat4(1.0f);
    };
    // Key frames, narration, the teleprompter, audio and avatars join here once their
    // objects exist; until then their steps see no capture and no narration.
    return services;
}

ScreenSaver::Services MakeScreenSaverServices(Core& core) {
    ScreenSaver::Services services;
    services.library = core.GetVolumeLibrary();
    Core* session = &core;
    // `name` is written only when true is returned.
    services.projectName = [session](std::string& name) {
        BaseProject* project = session->GetProject();
        if (!project) return false;
        name = project->GetProjectName();
        return true;
    };
    services.resetProjectPosition = [session] {
        if (BaseProject* project = session->GetProject()) project->ResetPositionInRoom();
    };
    services.setProjectFoveated = [session](bool on) {
        VoxelProject* project = BaseProject::ToVoxelProject(session->GetProject());
        if (!project) return;
        // The project hands out a weak pointer: locking it keeps the renderer alive for the call,
        // and a renderer that is already gone is skipped.
        if (std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) renderer->SetFoveated(on);
    };
    services.disableDroneCamera = [session] {
        if (DroneCamera* drone = session->GetDroneCamera()) drone->SetDroneEnabled(false);
    };
    // The VR selector, key frames, tool chains and the virtual display join here once they
    // exist; without VR the screen saver never starts.
    return services;
}

std::unique_ptr<KZ::ArcballScene> MakeArcballScene(Core& core) {
    Core* session = &core;
    // The scene gets a function and not a project pointer, so it doesn't hold on to a project that
    // Core has since deleted.
    return std::make_unique<ProjectArcballScene>([session] { return session->GetProject(); }, core.GetVRWorldTransform(),
                                                 core.GetGeometryRenderer());
}
