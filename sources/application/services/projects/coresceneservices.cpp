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
    const SessionObjects& live = core.Live();
    const OpenProjects* const projects = live.projects;
    DroneCamera::Services services;
    services.camera = live.camera;
    services.worldTransform = live.worldTransform;
    services.geometry = live.geometryRenderer;
    services.images = live.imageRender;
    services.capture = live.capture;
    services.materialFactory = live.materialFactory;
    services.projectCentre = [projects](glm::vec3& centre) {
        BaseProject* project = projects->GetProject();
        ITransformation* transformation = project ? project->GetTransformation() : nullptr;
        if (!transformation) return false;
        centre = transformation->LocalToWorld(glm::vec3(0.0f));
        return true;
    };
    services.setFakeHeadPosition = [projects](const glm::vec3& head) {
        if (VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject()))
            project->GetOctreeDriver().SetFakeHeadPosition(head);
    };
    // Read afresh every frame: the shared state is never cached.
    services.multiplayerState = [&live] {
        const MultiplayerClient* client = live.multiplayerClient;
        return client ? client->GetState() : 0;
    };
    services.firstSlotHead = [&live] {
        const StateSync::WorldState* state = live.worldState;
        return state ? state->GetHeadTransform(0) : glm::mat4(1.0f);
    };
    services.isKeyFrameCapturing = [&live] {
        KeyFrameManager* keyFrames = live.keyFrames;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.hasUserAvatar = [&live] {
        const AvatarManager* avatars = live.avatars;
        return avatars && avatars->HasUserAvatar(-1);
    };
    // The teleprompter is made after the drone: read from the live handle per call.
    services.getTeleprompterPosition = [&live](glm::vec3& position) {
        const Teleprompter* teleprompter = live.teleprompter;
        if (!teleprompter) return false;
        position = teleprompter->GetPosition();
        return true;
    };
    services.setTeleprompterPosition = [&live](const glm::vec3& position) {
        if (Teleprompter* teleprompter = live.teleprompter) teleprompter->SetPosition(position);
    };
    // Narration and audio join here once their objects exist; until then their steps see no
    // narration.
    return services;
}

ScreenSaver::Services MakeScreenSaverServices(Core& core) {
    const SessionObjects& live = core.Live();
    const OpenProjects* const projects = live.projects;
    ScreenSaver::Services services;
    services.library = live.volumeLibrary;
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
        if (std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) renderer->SetFoveated(on);
    };
    services.disableDroneCamera = [&live] {
        if (DroneCamera* drone = live.droneCamera) drone->SetDroneEnabled(false);
    };
    services.resetCameraTransformation = [&live] {
        if (KeyFrameManager* keyFrames = live.keyFrames) keyFrames->ResetCameraTransformation();
    };
    services.setPlayIntroSequence = [&live](bool play) {
        if (KeyFrameManager* keyFrames = live.keyFrames) keyFrames->SetPlayIntroSequence(play);
    };
    // This engine has no VR selector or in-VR virtual display: their services stay unset, so
    // the screen saver, which starts only in VR, never starts. Core gives it the tool chains.
    return services;
}

KeyFrameServices MakeKeyFrameServices(Core& core) {
    const SessionObjects& live = core.Live();
    KZ::Camera* const camera = HandedIn(core, live.camera, "camera");
    const OpenProjects* const projects = live.projects;
    ScreenSaver* const screenSaver = HandedIn(core, live.screenSaver, "screen saver");
    KeyFrameServices services;
    services.project = [projects] { return projects->GetProject(); };
    services.attachedProject = [projects] { return projects->GetAttachedProject(); };
    services.currentProject = [projects] { return projects->GetCurrentProject(); };
    services.regionOfInterest = [projects]() -> ROIManager* {
        VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject());
        if (!project) return nullptr;
        VoxelProject* attached = projects->GetAttachedProject();
        return (attached ? attached : project)->GetROIManager();
    };
    services.worldState = [&live] { return live.worldState; };
    services.multiplayerClient = [&live] { return live.multiplayerClient; };
    services.geometryRenderer = [&live] { return live.geometryRenderer; };
    services.camera = [camera] { return camera; };
    services.worldTransform = [&live] { return live.worldTransform; };
    services.labelTextures = [&live] { return live.labelTextures; };
    services.objectScene = [&live] { return live.objectScene; };
    services.menus = [&live] { return live.menuStateMachine; };
    services.isScreenSaverOn = [screenSaver] {
        ScreenSaver* saver = screenSaver;
        return saver && saver->GetIsScreenSaverOn();
    };
    services.isDroneEnabled = [&live] {
        DroneCamera* drone = live.droneCamera;
        return drone && drone->GetIsDroneEnabled();
    };
    services.accentColour = [] { return glm::vec3(KZ::GUILoader::GetInstance().GetColorVariable("Accent")); };
    // This engine has no VR selector or in-VR virtual display: those services stay unset and
    // the key frames see the desktop view (selector state 0, no virtual display).
    return services;
}

std::unique_ptr<KZ::ArcballScene> MakeArcballScene(Core& core) {
    const SessionObjects& live = core.Live();
    const OpenProjects* const projects = live.projects;
    return std::make_unique<ProjectArcballScene>([projects] { return projects->GetProject(); }, live.worldTransform,
                                                 live.geometryRenderer);
}
