#include "application/services/media/corecaptureservices.h"

#include <climits>

#include "avatarmanager/avatarmanager.h"
#include "capture/snapshotcapturereceiver.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "meshes/meshset/meshset.h"
#include "keyframes/keyframemanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "roommanager/roommanager.h"

CaptureManager::Services MakeCaptureServices(Core& core) {
    CaptureManager::Services services;
    Core* session = &core;
    services.shouldStartCapture = [session] {
        const KeyFrameManager* keyFrames = session->GetKeyFrameManager();
        return keyFrames && keyFrames->GetShouldStartCapture();
    };
    services.setShouldStartCapture = [session](bool start) {
        if (KeyFrameManager* keyFrames = session->GetKeyFrameManager()) keyFrames->SetShouldStartCapture(start);
    };
    services.isCapturing = [session] {
        KeyFrameManager* keyFrames = session->GetKeyFrameManager();
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.setIsCapturing = [session](bool capturing) {
        if (KeyFrameManager* keyFrames = session->GetKeyFrameManager()) keyFrames->SetIsCapturing(capturing);
    };
    services.setKeyFrameTime = [session](int time, bool apply) {
        if (KeyFrameManager* keyFrames = session->GetKeyFrameManager()) keyFrames->SetTime(time, apply);
    };
    services.setMenusDirty = [session](bool first, bool second) {
        if (KeyFrameManager* keyFrames = session->GetKeyFrameManager()) keyFrames->SetAreMenusDirty(first, second);
    };
    services.narrationPlayer = [session] { return session->GetNarrationPlayer(); };
    services.presentationManager = [session] { return session->GetPresentationManager(); };
    services.worldState = [session] { return static_cast<const StateSync::WorldState*>(session->GetWorldState()); };
    services.updateDisplayContent = [session] {
        if (RoomManager* room = session->GetRoom()) room->UpdateDisplayContent();
    };
    services.hasProgressBar = [session] {
        const RoomManager* room = session->GetRoom();
        return room && room->HasProgressBar();
    };
    services.closeProgressBar = [session] {
        if (RoomManager* room = session->GetRoom()) room->CloseProgressBar();
    };
    services.droneReceiver = [session]() -> std::shared_ptr<CaptureReciever> {
        const DroneCamera* drone = session->GetDroneCamera();
        return drone && drone->GetIsDroneEnabled() ? drone->GetCaptureReceiver() : nullptr;
    };
    return services;
}

namespace {

bool HasPendingMeshes(VoxelProject* project) {
    const std::shared_ptr<MeshSet> meshes = project ? project->GetMeshSetPtr() : nullptr;
    return meshes && !meshes->GetPendingMeshNames().empty();
}

}  // namespace

KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(Core& core) {
    KeyFrameCaptureReceiver::Services services;
    Core* session = &core;
    services.meshesPending = [session] {
        return HasPendingMeshes(BaseProject::ToVoxelProject(session->GetProject())) ||
               HasPendingMeshes(session->GetAttachedProject());
    };
    services.worldState = [session] { return static_cast<const StateSync::WorldState*>(session->GetWorldState()); };
    services.hasUserAvatar = [session](int slot) {
        const AvatarManager* avatars = session->GetAvatarManager();
        return avatars && avatars->HasUserAvatar(slot);
    };
    return services;
}

bool StartKeyFrameVideo(Core& core, const std::string& fileName, glm::ivec2 size, const std::string& progressTitle,
                        int endTimeMilliseconds) {
    CaptureManager* capture = core.GetCaptureManager();
    KeyFrameManager* keyFrames = core.GetKeyFrameManager();
    if (!capture || !keyFrames) return false;
    keyFrames->SetPlayKeyFrameSequence(false);
    auto receiver = std::make_shared<KeyFrameCaptureReceiver>(fileName, size, endTimeMilliseconds, MakeVideoCaptureServices(core));
    if (!receiver->IsRecording()) return false;
    capture->SetReciever(receiver);
    keyFrames->SetShouldStartCapture(true);
    if (RoomManager* room = core.GetRoom()) room->OpenProgressBar(progressTitle);
    return true;
}
