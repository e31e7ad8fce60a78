/*
 * Fills service structs with pointers and small lambdas, so that the code using them can work on
 * the session without holding Core. The open project is asked of OpenProjects inside the lambdas,
 * at call time, so a switch to another project needs no rebuilding. Objects that can appear after
 * their user are captured through Core's HandLater and read into a local pointer when the lambda
 * runs. Lambdas that then use such a pointer test it first and answer with a neutral value, or do
 * nothing, while it is null. The OpenProjects object must exist when a builder runs and outlive
 * what was built.
 */
#include "application/services/projects/coresceneservices.h"

#include "avatarmanager/avatarmanager.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/core/openprojects.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kzgui/kzguiloader.h"
#include "multiplayer/multiplayerclient.h"
#include "panels/teleprompter.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/projectarcballscene.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

DroneCamera::Services MakeDroneCameraServices(Core& core) {
    // This copy ends with the function, so the lambdas capture what they need out of it by value;
    // capturing it by reference would leave them dangling once the services are returned.
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    DroneCamera::Services services;
    services.camera = objects.camera;
    services.worldTransform = objects.worldTransform;
    services.geometry = objects.geometryRenderer;
    services.images = objects.imageRender;
    services.capture = objects.capture;
    services.materialFactory = objects.materialFactory;
    // Gives the world position of the project's local origin (0, 0, 0). With no project, or a
    // project without a transformation, it returns false and leaves centre as the caller had it,
    // so the result must be tested before centre is used.
    services.projectCentre = [projects](glm::vec3& centre) {
        BaseProject* project = projects->GetProject();
        ITransformation* transformation = project ? project->GetTransformation() : nullptr;
        if (!transformation) return false;
        centre = transformation->LocalToWorld(glm::vec3(0.0f));
        return true;
    };
    // Only a voxel project has an octree driver to take the head position; with another kind of
    // project open the call does nothing.
    services.setFakeHeadPosition = [projects](const glm::vec3& head) {
        if (VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject()))
            project->GetOctreeDriver().SetFakeHeadPosition(head);
    };
    // Read afresh every frame: the shared state is never cached.
    services.multiplayerState = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetState() : 0;
    };
    // Without a world state the identity matrix is returned, which reads as an unrotated head at
    // the origin; the caller gets no separate sign that the slot was not read.
    services.firstSlotHead = [worldState = core.HandLater(&SessionObjects::worldState)] {
        const StateSync::WorldState* state = worldState;
        return state ? state->GetHeadTransform(0) : glm::mat4(1.0f);
    };
    // The captured object is copied into a plain pointer first, so that the null test and the call
    // use the same value.
    services.isKeyFrameCapturing = [keyFramesObject = objects.keyFrames] {
        KeyFrameManager* keyFrames = keyFramesObject;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.hasUserAvatar = [avatarsObject = core.HandLater(&SessionObjects::avatars)] {
        const AvatarManager* avatars = avatarsObject;
        return avatars && avatars->HasUserAvatar(-1);
    };
    // The teleprompter is made after the drone: handed later, in Core's completion step.
    services.getTeleprompterPosition = [teleprompterObject = core.HandLater(&SessionObjects::teleprompter)](glm::vec3& position) {
        const Teleprompter* teleprompter = teleprompterObject;
        if (!teleprompter) return false;
        position = teleprompter->GetPosition();
        return true;
    };
    services.setTeleprompterPosition = [teleprompterObject = core.HandLater(&SessionObjects::teleprompter)](const glm::vec3& position) {
        if (Teleprompter* teleprompter = teleprompterObject) teleprompter->SetPosition(position);
    };
    // Narration and audio join here once their objects exist; until then their steps see no
    // narration.
    return services;
}

ScreenSaver::Services MakeScreenSaverServices(Core& core) {
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    ScreenSaver::Services services;
    services.library = objects.volumeLibrary;
    // The name goes out through the parameter so that "no project" (false, name untouched) stays
    // distinct from a project whose name is empty.
    services.projectName = [projects](std::string& name) {
        BaseProject* project = projects->GetProject();
        if (!project) return false;
        name = project->GetProjectName();
        return true;
    };
    services.resetProjectPosition = [projects] {
        if (BaseProject* project = projects->GetProject()) project->ResetPositionInRoom();
    };
    services.setProjectFoveated = [projects](bool on) {
        VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject());
        if (!project) return;
        // The project hands out its renderer as a weak reference. The shared pointer from lock()
        // keeps the renderer alive for the duration of the call, and an expired reference skips
        // it.
        if (std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) renderer->SetFoveated(on);
    };
    services.disableDroneCamera = [droneCamera = core.HandLater(&SessionObjects::droneCamera)] {
        if (DroneCamera* drone = droneCamera) drone->SetDroneEnabled(false);
    };
    services.resetCameraTransformation = [keyFramesObject = core.HandLater(&SessionObjects::keyFrames)] {
        if (KeyFrameManager* keyFrames = keyFramesObject) keyFrames->ResetCameraTransformation();
    };
    services.setPlayIntroSequence = [keyFramesObject = core.HandLater(&SessionObjects::keyFrames)](bool play) {
        if (KeyFrameManager* keyFrames = keyFramesObject) keyFrames->SetPlayIntroSequence(play);
    };
    // This engine has no VR selector or in-VR virtual display: their services stay unset, so
    // the screen saver, which starts only in VR, never starts. Core gives it the tool chains.
    return services;
}

KeyFrameServices MakeKeyFrameServices(Core& core) {
    const SessionObjects objects = core.Objects();
    // The camera and the screen saver are taken here as plain pointers and captured by value, so
    // the lambdas below keep the ones present at this moment. Objects fetched with HandLater or
    // HandCell are resolved through Core instead.
    KZ::Camera* const camera = HandedIn(core, objects.camera, "camera");
    const OpenProjects* const projects = objects.projects;
    ScreenSaver* const screenSaver = HandedIn(core, objects.screenSaver, "screen saver");
    KeyFrameServices services;
    // Three separate questions to OpenProjects: each lambda forwards its own getter, and all three
    // can change their answer between calls, so a result should not be kept across frames.
    services.project = [projects] { return projects->GetProject(); };
    services.attachedProject = [projects] { return projects->GetAttachedProject(); };
    services.currentProject = [projects] { return projects->GetCurrentProject(); };
    // The open project must be a voxel project, else there is no region of interest, even if a
    // project is attached. When one is attached its manager takes precedence over that of the open
    // project. The return type is written out because nullptr and ROIManager* would otherwise
    // deduce two different types.
    services.regionOfInterest = [projects]() -> ROIManager* {
        VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject());
        if (!project) return nullptr;
        VoxelProject* attached = projects->GetAttachedProject();
        return (attached ? attached : project)->GetROIManager();
    };
    services.worldState = [worldState = core.HandLater(&SessionObjects::worldState)] { return worldState; };
    services.multiplayerClient = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] { return multiplayerClient; };
    services.geometryRenderer = [geometryRenderer = objects.geometryRenderer] { return geometryRenderer; };
    services.camera = [camera] { return camera; };
    services.worldTransform = [worldTransform = objects.worldTransform] { return worldTransform; };
    services.labelTextures = [labelTextures = core.HandCell(&SessionObjects::labelTextures)] { return labelTextures; };
    services.objectScene = [objectScene = objects.objectScene] { return objectScene; };
    services.menus = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)] { return menuStateMachine; };
    services.isScreenSaverOn = [screenSaver] {
        ScreenSaver* saver = screenSaver;
        return saver && saver->GetIsScreenSaverOn();
    };
    services.isDroneEnabled = [droneCamera = core.HandLater(&SessionObjects::droneCamera)] {
        DroneCamera* drone = droneCamera;
        return drone && drone->GetIsDroneEnabled();
    };
    // The colour is looked up by name at each call, so a changed "Accent" variable shows without
    // rebuilding the services.
    services.accentColour = [] { return glm::vec3(KZ::GUILoader::GetInstance().GetColorVariable("Accent")); };
    // This engine has no VR selector or in-VR virtual display: those services stay unset and
    // the key frames see the desktop view (selector state 0, no virtual display).
    return services;
}

// The scene gets a function instead of a project pointer, so it keeps turning whichever project is
// open when it asks, and must cope with null while none is. The caller owns the scene.
std::unique_ptr<KZ::ArcballScene> MakeArcballScene(Core& core) {
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    return std::make_unique<ProjectArcballScene>([projects] { return projects->GetProject(); }, objects.worldTransform,
                                                 objects.geometryRenderer);
}
