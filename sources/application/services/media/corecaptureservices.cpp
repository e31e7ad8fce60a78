/*
 * Connects the capture manager and the key-frame video receiver to the session through small
 * callbacks, and starts key-frame videos. MakeCaptureServices fills the capture manager's table,
 * while HandKeyFrameVideoObjects gathers the handles a video needs and MakeVideoCaptureServices
 * turns them into the receiver's callbacks. StartKeyFrameVideo joins the two sides: it installs a
 * receiver built with those callbacks, then raises the start flag on the KeyFrameManager, which
 * shouldStartCapture reads back for the capture manager.
 */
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
    const SessionObjects objects = core.Objects();
    // The captured object is turned into a plain pointer inside the call and tested there, so a
    // null one reads as no start request; the setters below drop their call in the same case.
    services.shouldStartCapture = [keyFramesObject = objects.keyFrames] {
        const KeyFrameManager* keyFrames = keyFramesObject;
        return keyFrames && keyFrames->GetShouldStartCapture();
    };
    services.setShouldStartCapture = [keyFramesObject = objects.keyFrames](bool start) {
        if (KeyFrameManager* keyFrames = keyFramesObject) keyFrames->SetShouldStartCapture(start);
    };
    services.isCapturing = [keyFramesObject = objects.keyFrames] {
        KeyFrameManager* keyFrames = keyFramesObject;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    services.setIsCapturing = [keyFramesObject = objects.keyFrames](bool capturing) {
        if (KeyFrameManager* keyFrames = keyFramesObject) keyFrames->SetIsCapturing(capturing);
    };
    services.setKeyFrameTime = [keyFramesObject = objects.keyFrames](int time, bool apply) {
        if (KeyFrameManager* keyFrames = keyFramesObject) keyFrames->SetTime(time, apply);
    };
    services.setMenusDirty = [keyFramesObject = objects.keyFrames](bool first, bool second) {
        if (KeyFrameManager* keyFrames = keyFramesObject) keyFrames->SetAreMenusDirty(first, second);
    };
    services.narrationPlayer = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] { return narrationPlayer; };
    services.presentationManager = [presentations = core.HandLater(&SessionObjects::presentations)] { return presentations; };
    // The cast fixes the lambda's return type to a pointer to const; without it the handle's own
    // type would be deduced and the caller could reach the state for writing.
    services.worldState = [worldState = core.HandLater(&SessionObjects::worldState)] { return static_cast<const StateSync::WorldState*>(worldState); };
    services.updateDisplayContent = [roomObject = core.HandCell(&SessionObjects::room)] {
        if (RoomManager* room = roomObject) room->UpdateDisplayContent();
    };
    services.hasProgressBar = [roomObject = core.HandCell(&SessionObjects::room)] {
        const RoomManager* room = roomObject;
        return room && room->HasProgressBar();
    };
    services.closeProgressBar = [roomObject = core.HandCell(&SessionObjects::room)] {
        if (RoomManager* room = roomObject) room->CloseProgressBar();
    };
    // The drone's receiver is given out only while the drone is enabled; a missing or disabled
    // drone gives null.
    services.droneReceiver = [droneCamera = core.HandLater(&SessionObjects::droneCamera)]() -> std::shared_ptr<CaptureReciever> {
        const DroneCamera* drone = droneCamera;
        return drone && drone->GetIsDroneEnabled() ? drone->GetCaptureReceiver() : nullptr;
    };
    return services;
}

namespace {

// A null project and a project without a mesh set both count as nothing pending. The local
// shared_ptr keeps the set alive while its names are read.
bool HasPendingMeshes(VoxelProject* project) {
    const std::shared_ptr<MeshSet> meshes = project ? project->GetMeshSetPtr() : nullptr;
    return meshes && !meshes->GetPendingMeshNames().empty();
}

}  // namespace

// The result can be stored in a callback long before a video starts. The projects pointer is taken
// at once and later dereferenced without a test, so it has to be non-null and outlive the
// receivers.
KeyFrameVideoObjects HandKeyFrameVideoObjects(Core& core) {
    KeyFrameVideoObjects objects;
    objects.capture = core.HandCell(&SessionObjects::capture);
    objects.keyFrames = core.HandCell(&SessionObjects::keyFrames);
    objects.room = core.HandCell(&SessionObjects::room);
    objects.projects = core.Objects().projects;
    objects.worldState = core.HandCell(&SessionObjects::worldState);
    objects.avatars = core.HandCell(&SessionObjects::avatars);
    return objects;
}

KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(const KeyFrameVideoObjects& objects) {
    KeyFrameCaptureReceiver::Services services;
    // Either project is enough to report pending meshes; the attached one is asked only when the
    // open one has none.
    services.meshesPending = [projects = objects.projects] {
        return HasPendingMeshes(BaseProject::ToVoxelProject(projects->GetProject())) ||
               HasPendingMeshes(projects->GetAttachedProject());
    };
    services.worldState = [worldState = objects.worldState] {
        return static_cast<const StateSync::WorldState*>(worldState);
    };
    services.hasUserAvatar = [avatarsObject = objects.avatars](int slot) {
        const AvatarManager* avatars = avatarsObject;
        return avatars && avatars->HasUserAvatar(slot);
    };
    return services;
}

KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(Core& core) {
    return MakeVideoCaptureServices(HandKeyFrameVideoObjects(core));
}

bool StartKeyFrameVideo(const KeyFrameVideoObjects& objects, const std::string& fileName, glm::ivec2 size,
                        const std::string& progressTitle, int endTimeMilliseconds) {
    CaptureManager* capture = objects.capture;
    KeyFrameManager* keyFrames = objects.keyFrames;
    if (!capture || !keyFrames) return false;
    // Playback stops before the receiver is built, so it stays stopped even when the receiver then
    // fails to record.
    keyFrames->SetPlayKeyFrameSequence(false);
    auto receiver = std::make_shared<KeyFrameCaptureReceiver>(fileName, size, endTimeMilliseconds,
                                                              MakeVideoCaptureServices(objects));
    // Tested before the receiver is installed, so a failed one never reaches the capture manager
    // and no start is requested.
    if (!receiver->IsRecording()) return false;
    capture->SetReciever(receiver);
    // Raised only once the receiver is in place, so that whoever acts on the flag finds it. The
    // room below is optional: without one the video starts with no progress bar.
    keyFrames->SetShouldStartCapture(true);
    if (RoomManager* room = objects.room) room->OpenProgressBar(progressTitle);
    return true;
}
