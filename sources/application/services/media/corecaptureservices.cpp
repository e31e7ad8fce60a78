#include "application/services/media/corecaptureservices.h"

#include <climits>

#include "avatarmanager/avatarmanager.h"
#include "capture/snapshotcapturereceiver.h"
#include "application/core/core.h"
#include "application/core/openprojects.h"
#include "dronecamera/dronecamera.h"
#include "meshes/meshset/meshset.h"
#include "keyframes/keyframemanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "roommanager/roommanager.h"

CaptureManager::Services MakeCaptureServices(Core& core) {
    CaptureManager::Services services;
    const SessionObjects& live = core.Live();
    services.shouldStartCapture = [&live] {
        const KeyFrameManager* keyFrames = live.keyFrames;
        return keyFrames && keyFrames->GetShouldStartCapture();
    };
    services.setShouldStartCapture = [&live](bool start) {
        if (KeyFrameManager* keyFrames = live.keyFrames) keyFrames->SetShouldStartCapture(start);
    };
    services.isCapturing = [&live] {
        KeyFrameManager* keyFrames = live.keyFrames;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.setIsCapturing = [&live](bool capturing) {
        if (KeyFrameManager* keyFrames = live.keyFrames) keyFrames->SetIsCapturing(capturing);
    };
    services.setKeyFrameTime = [&live](int time, bool apply) {
        if (KeyFrameManager* keyFrames = live.keyFrames) keyFrames->SetTime(time, apply);
    };
    services.setMenusDirty = [&live](bool first, bool second) {
        if (KeyFrameManager* keyFrames = live.keyFrames) keyFrames->SetAreMenusDirty(first, second);
    };
    services.narrationPlayer = [&live] { return live.narrationPlayer; };
    services.presentationManager = [&live] { return live.presentations; };
    services.worldState = [&live] { return static_cast<const StateSync::WorldState*>(live.worldState); };
    services.updateDisplayContent = [&live] {
        if (RoomManager* room = live.room) room->UpdateDisplayContent();
    };
    services.hasProgressBar = [&live] {
        const RoomManager* room = live.room;
        return room && room->HasProgressBar();
    };
    services.closeProgressBar = [&live] {
        if (RoomManager* room = live.room) room->CloseProgressBar();
    };
    services.droneReceiver = [&live]() -> std::shared_ptr<CaptureReciever> {
        const DroneCamera* drone = live.droneCamera;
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

KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(const SessionObjects& live) {
    KeyFrameCaptureReceiver::Services services;
    services.meshesPending = [&live] {
        return HasPendingMeshes(BaseProject::ToVoxelProject(live.projects->GetProject())) ||
               HasPendingMeshes(live.projects->GetAttachedProject());
    };
    services.worldState = [&live] { return static_cast<const StateSync::WorldState*>(live.worldState); };
    services.hasUserAvatar = [&live](int slot) {
        const AvatarManager* avatars = live.avatars;
        return avatars && avatars->HasUserAvatar(slot);
    };
    return services;
}

KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(Core& core) { return MakeVideoCaptureServices(core.Live()); }

bool StartKeyFrameVideo(const SessionObjects& live, const std::string& fileName, glm::ivec2 size,
                        const std::string& progressTitle, int endTimeMilliseconds) {
    CaptureManager* capture = live.capture;
    KeyFrameManager* keyFrames = live.keyFrames;
    if (!capture || !keyFrames) return false;
    keyFrames->SetPlayKeyFrameSequence(false);
    auto receiver = std::make_shared<KeyFrameCaptureReceiver>(fileName, size, endTimeMilliseconds, MakeVideoCaptureServices(live));
    if (!receiver->IsRecording()) return false;
    capture->SetReciever(receiver);
    keyFrames->SetShouldStartCapture(true);
    if (RoomManager* room = live.room) room->OpenProgressBar(progressTitle);
    return true;
}

bool StartKeyFrameVideo(Core& core, const std::string& fileName, glm::ivec2 size, const std::string& progressTitle,
                        int endTimeMilliseconds) {
    return StartKeyFrameVideo(core.Live(), fileName, size, progressTitle, endTimeMilliseconds);
}
