#include "application/services/projects/coresceneservices.h"

#include "avatarmanager/avatarmanager.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzgui/kzguiloader.h"
#include "multiplayer/multiplayerclient.h"
#include "panels/teleprompter.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/projectarcballscene.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

DroneCamera::Services MakeDroneCameraServices(Core& core) {
    const OpenProjects* const projects = &core.GetOpenProjects();
    DroneCamera::Services services;
    services.camera = core.GetCamera();
    services.worldTransform = core.GetVRWorldTransform();
    services.geometry = core.GetGeometryRenderer();
    services.images = core.GetImageRender();
    services.capture = core.GetCaptureManager();
    services.materialFactory = core.GetMaterialFactory();
    Core* session = &core;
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
    services.multiplayerState = [session] {
        const MultiplayerClient* client = session->GetMultiplayerClient();
        return client ? client->GetState() : 0;
    };
    services.firstSlotHead = [session] {
        const StateSync::WorldState* state = session->GetWorldState();
        return state ? state->GetHeadTransform(0) : glm::mat4(1.0f);
    };
    services.isKeyFrameCapturing = [session] {
        KeyFrameManager* keyFrames = session->GetKeyFrameManager();
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.hasUserAvatar = [session] {
        const AvatarManager* avatars = session->GetAvatarManager();
        return avatars && avatars->HasUserAvatar(-1);
    };
    // The teleprompter is made after the drone: looked up per call.
    services.getTeleprompterPosition = [session](glm::vec3& position) {
        const Teleprompter* teleprompter = session->GetTeleprompter();
        if (!teleprompter) return false;
        position = teleprompter->GetPosition();
        return true;
    };
    services.setTeleprompterPosition = [session](const glm::vec3& position) {
        if (Teleprompter* teleprompter = session->GetTeleprompter()) teleprompter->SetPosition(position);
    };
    // Narration and audio join here once their objects exist; until then their steps see no
    // narration.
    return services;
}

ScreenSaver::Services MakeScreenSaverServices(Core& core) {
    const OpenProjects* const projects = &core.GetOpenProjects();
    ScreenSaver::Services services;
    services.library = core.GetVolumeLibrary();
    Core* session = &core;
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
    services.disableDroneCamera = [session] {
        if (DroneCamera* drone = session->GetDroneCamera()) drone->SetDroneEnabled(false);
    };
    services.resetCameraTransformation = [session] {
        if (KeyFrameManager* keyFrames = session->GetKeyFrameManager()) keyFrames->ResetCameraTransformation();
    };
    services.setPlayIntroSequence = [session](bool play) {
        if (KeyFrameManager* keyFrames = session->GetKeyFrameManager()) keyFrames->SetPlayIntroSequence(play);
    };
    // This engine has no VR selector or in-VR virtual display: their services stay unset, so
    // the screen saver, which starts only in VR, never starts. Core gives it the tool chains.
    return services;
}

KeyFrameServices MakeKeyFrameServices(Core& core) {
    KZ::Camera* const camera = HandedIn(core, core.GetCamera(), "camera");
    const OpenProjects* const projects = &core.GetOpenProjects();
    ScreenSaver* const screenSaver = HandedIn(core, core.GetScreenSaver(), "screen saver");
    KeyFrameServices services;
    Core* session = &core;
    services.project = [projects] { return projects->GetProject(); };
    services.attachedProject = [projects] { return projects->GetAttachedProject(); };
    services.currentProject = [projects] { return projects->GetCurrentProject(); };
    services.regionOfInterest = [projects]() -> ROIManager* {
        VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject());
        if (!project) return nullptr;
        VoxelProject* attached = projects->GetAttachedProject();
        return (attached ? attached : project)->GetROIManager();
    };
    services.worldState = [session] { return session->GetWorldState(); };
    services.multiplayerClient = [session] { return session->GetMultiplayerClient(); };
    services.geometryRenderer = [session] { return session->GetGeometryRenderer(); };
    services.camera = [camera] { return camera; };
    services.worldTransform = [session] { return session->GetVRWorldTransform(); };
    services.labelTextures = [session] { return session->GetLabelTextureFactory(); };
    services.objectScene = [session] { return session->GetObjectScene(); };
    services.menus = [session] { return session->GetMenuStateMachine(); };
    services.isScreenSaverOn = [screenSaver] {
        ScreenSaver* saver = screenSaver;
        return saver && saver->GetIsScreenSaverOn();
    };
    services.isDroneEnabled = [session] {
        DroneCamera* drone = session->GetDroneCamera();
        return drone && drone->GetIsDroneEnabled();
    };
    services.accentColour = [] { return glm::vec3(KZ::GUILoader::GetInstance().GetColorVariable("Accent")); };
    // This engine has no VR selector or in-VR virtual display: those services stay unset and
    // the key frames see the desktop view (selector state 0, no virtual display).
    return services;
}

std::unique_ptr<KZ::ArcballScene> MakeArcballScene(Core& core) {
    const OpenProjects* const projects = &core.GetOpenProjects();
    return std::make_unique<ProjectArcballScene>([projects] { return projects->GetProject(); }, core.GetVRWorldTransform(),
                                                 core.GetGeometryRenderer());
}
