/*
 * Builds the callback tables that connect the narration player, the supplemental file manager and
 * the podium's narration buttons to the session. The lambdas of MakeNarrationServices hold session
 * objects or handles to them and answer with an empty or neutral value when an object they test
 * for is missing. For a recording, seedProjects passes the open and attached projects to
 * SeedProject, which writes their state into a MultiplayerClient. Videos start through
 * StartKeyFrameVideo and end when endVideo changes the installed receiver's end time.
 */
#include "application/services/media/corenarrationservices.h"
#include "application/services/media/coreslideservices.h"

#include <climits>

#include <glm/geometric.hpp>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "capture/keyframecapturereceiver.h"
#include "capture/snapshotcapturereceiver.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/services/media/corecaptureservices.h"
#include "datalibraries/narrationlibrary.h"
#include "dronecamera/dronecamera.h"
#include "meshes/meshset/meshset.h"
#include "volume/octreedriver/itransformation.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "presentations/presentationmanager.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "roommanager/roommanager.h"

namespace {

// One project's state as the seed of a recording.
void SeedProject(MultiplayerClient& client, BaseProject& project, bool attached) {
    // A project without a transformation is sent with the identity matrix, so the client still
    // gets a transform for it.
    const ITransformation* transformation = project.GetTransformation();
    const glm::mat4 transform = transformation ? transformation->GetLocalTransform() : glm::mat4(1.0f);
    VoxelProject* voxels = project.ToVoxelProject();
    // Stays null for a project that is not a voxel project as well as for one without meshes,
    // which skips the mesh step below.
    const std::shared_ptr<MeshSet> meshes = voxels ? voxels->GetMeshSetPtr() : nullptr;
    // The client keeps separate calls for the opened and the attached project. The flag must match
    // the project's role, or one project's name and transform would be sent as the other's.
    if (attached) {
        client.UpdateAttachedProject(project.GetProjectName());
        client.UpdateAttachedProjectTransform(transform);
    } else {
        client.UpdateOpenedProject(project.GetProjectName());
        client.UpdateProjectTransform(transform);
    }
    if (meshes) {
        client.UpdateMeshTransform(meshes->GetTransform());
        meshes->SendMeshTransforms();
    }
    if (voxels) {
        if (attached) {
            // The cast to unsigned assumes a frame id of zero or more; with a 32-bit int, -1 would
            // be sent as 4294967295.
            client.UpdateAttachedTimepointID(static_cast<unsigned int>(voxels->GetCurrentFrameId()));
            client.UpdateIsAttachedMoviePlaying(voxels->IsPlaying());
        } else {
            client.UpdateTimepointID(static_cast<unsigned int>(voxels->GetCurrentFrameId()));
            client.UpdateIsMoviePlaying(voxels->IsPlaying());
        }
        // One call serves both roles, so with an attached voxel project its index is the last one
        // sent. The cast keeps the low eight bits: 5 arrives as 5, but 256 would arrive as 0, so
        // the index has to stay within 0 to 255.
        client.UpdateFrameHz(static_cast<unsigned char>(voxels->GetFrameHzIndex()));
    }
    // The spin is sent for the opened project alone.
    if (!attached) client.UpdateSpinData(project.GetRotateZ());
}

// The podium's narration buttons.
class PlayerButtons : public PodiumNarration {
public:
    // A null player is accepted: GetState then gives 0, InterfacesShouldHide gives false and the
    // commands do nothing, so the podium can hold the buttons without testing for a player.
    explicit PlayerButtons(NarrationPlayer* player) : m_player(player) {}
    int GetState() const override { return Player() ? Player()->GetState() : 0; }
    bool InterfacesShouldHide() const override { return Player() && Player()->InterfacesShouldHide(); }
    void SaveRecording() override {
        if (Player()) Player()->SaveRecording();
    }
    void DiscardRecording() override {
        if (Player()) Player()->DiscardRecording();
    }
    void SetHidePrompt(bool first, bool second) override {
        if (Player()) Player()->SetHidePrompt(first, second);
    }
    void StopRecording() override {
        if (Player()) Player()->StopRecording();
    }
    void RecordWithCountdown(const std::string& name) override {
        if (Player()) Player()->RecordWithCountdown(name);
    }
    // Calls a static function of the player, so a name is available even without a player object.
    std::string GetTimeStampFilename() const override { return NarrationPlayer::GetTimeStampFilename(); }
    void Play(const std::string& name) override {
        if (Player()) Player()->Play(name);
    }
    void PausePlaying() override {
        if (Player()) Player()->PausePlaying();
    }
    void ResumePlaying() override {
        if (Player()) Player()->ResumePlaying();
    }
    void StopPlaying() override {
        if (Player()) Player()->StopPlaying();
    }
    void SetNextTimeMultiplier(float factor) override {
        if (Player()) Player()->SetNextTimeMultiplier(factor);
    }
    void SetFastForwardPressed(bool pressed) override {
        if (Player()) Player()->SetFastForwardPressed(pressed);
    }

private:
    // The buttons do not own the player, which therefore has to outlive them.
    NarrationPlayer* Player() const { return m_player; }
    // Made before the podium that holds the buttons.
    NarrationPlayer* const m_player;
};

}  // namespace

// The camera, drone camera and HUD are taken as plain pointers while the table is built, so their
// lambdas keep that value for good. Lambdas holding a handle from HandCell or HandLater turn it
// into a pointer at each call instead, which lets them find an object that Core makes later.
NarrationPlayer::Services MakeNarrationServices(Core& core) {
    const SessionObjects objects = core.Objects();
    KZ::Camera* const camera = HandedIn(core, objects.camera, "camera");
    DroneCamera* const droneCamera = HandedIn(core, objects.droneCamera, "drone camera");
    HUD* const hud = HandedIn(core, objects.hud, "HUD");
    const OpenProjects* const projects = objects.projects;
    NarrationPlayer::Services services;
    // Captured by address in the lambdas that ask Core directly, so Core has to outlive the player
    // that holds this table.
    Core* session = &core;
    services.client = objects.multiplayerClient;
    services.worldState = objects.worldState;
    services.buildNumber = [session] { return session->GetBuildNumber(); };

    services.libraryFiles = [narrationLibrary = core.HandCell(&SessionObjects::narrationLibrary)] {
        NarrationLibrary* library = narrationLibrary;
        return library ? library->GetFiles() : PathList();
    };
    services.libraryPathOf = [narrationLibrary = core.HandCell(&SessionObjects::narrationLibrary)](const std::string& fileName) {
        NarrationLibrary* library = narrationLibrary;
        return library ? library->GetPathFromFilename(fileName) : std::filesystem::path();
    };
    // The parameter called projects is a list of strings and hides the OpenProjects pointer of the
    // same name outside the lambda. An empty path tells the caller that there was no library to
    // create the file in.
    services.createNarrationFile = [narrationLibrary = core.HandCell(&SessionObjects::narrationLibrary)](int build, const std::string& name, const KZ::FileHandle& recording,
                                           int seconds, const std::vector<std::string>& projects,
                                           const std::vector<std::string>& files, const KZ::FileHandle& preview) {
        NarrationLibrary* library = narrationLibrary;
        return library ? library->CreateNarrationFile(build, name, recording, seconds, projects, files, preview)
                       : std::filesystem::path();
    };
    services.updateNarrationFile = [narrationLibrary = core.HandCell(&SessionObjects::narrationLibrary)](const NarrationFile& record, const std::string& name) {
        NarrationLibrary* library = narrationLibrary;
        return library && library->UpdateNarrationFile(record, name);
    };

    services.showNotification = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowNotification(text, milliseconds);
    };
    services.drawFadeOverlay = [hud](float opacity) {
        if (hud) hud->DrawFadeOverlay(opacity);
    };

    services.showRemoteMenuState = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)](uint16_t state) {
        if (MenuStateMachine* menus = menuStateMachine) menus->ShowRemoteMenuState(state);
    };
    // Gives 0 both without a menu machine and when the machine has no current state. The return
    // type is spelled out so that the caller gets the id's 16-bit type and not the int of the
    // literal 0.
    services.currentMenuId = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)]() -> uint16_t {
        MenuStateMachine* menus = menuStateMachine;
        const MenuState* state = menus ? menus->GetCurrentState() : nullptr;
        return state ? state->GetMenuId() : 0;
    };
    services.menuStateCount = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)]() -> size_t {
        MenuStateMachine* menus = menuStateMachine;
        return menus ? menus->GetStateCount() : 0;
    };
    services.popMenuState = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)] {
        if (MenuStateMachine* menus = menuStateMachine) menus->PopState();
    };

    services.displayImageName = [supplementalFiles = core.HandLater(&SessionObjects::supplementalFiles)] {
        SupplementalFileManager* files = supplementalFiles;
        return files ? files->GetDisplayImageName() : std::string();
    };
    services.setDisplayImage = [supplementalFiles = core.HandLater(&SessionObjects::supplementalFiles)](const std::string& path) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetDisplayImage(path);
    };
    services.setSlideIndex = [supplementalFiles = core.HandLater(&SessionObjects::supplementalFiles)](int index) {
        if (SupplementalFileManager* files = supplementalFiles) files->SetSlideIndex(index);
    };

    services.presentationState = [presentationsObject = core.HandLater(&SessionObjects::presentations)] {
        PresentationManager* presentations = presentationsObject;
        return presentations ? presentations->GetState() : 0;
    };
    services.addPresentationSeconds = [presentationsObject = core.HandLater(&SessionObjects::presentations)](float seconds) {
        if (PresentationManager* presentations = presentationsObject)
            presentations->AddPlayedNarration(seconds);
    };

    services.isCapturing = [keyFramesObject = objects.keyFrames] {
        KeyFrameManager* keyFrames = keyFramesObject;
        return keyFrames && keyFrames->GetIsCapturing();
    };
    // startVideo leaves the end time at the largest int, so such a video would run on until this
    // is called. With the end set to 0, any capture time from 0 upwards is already at or past it.
    // The call acts on whichever receiver is installed at that moment, and does nothing when there
    // is none.
    services.endVideo = [captureObject = objects.capture] {
        CaptureManager* capture = captureObject;
        if (const std::shared_ptr<CaptureReciever> receiver = capture ? capture->GetCaptureReceiver() : nullptr)
            receiver->SetEndTime(0);
    };
    // A snapshot is installed through the same SetReciever call as a video. The callback moves
    // into the receiver; without a capture manager it is dropped and never called, so a caller
    // must not wait for it.
    services.takeSnapshot = [captureObject = objects.capture](glm::ivec2 size, std::function<void(Raster)> done) {
        if (CaptureManager* capture = captureObject)
            capture->SetReciever(std::make_shared<SnapshotCaptureReceiver>(size, false, std::move(done)));
    };
    // The handles are gathered once, when the table is built, and resolved when a video starts. No
    // end time is passed, which means the video needs endVideo to finish.
    services.startVideo = [video = HandKeyFrameVideoObjects(core)](const std::string& fileName, glm::ivec2 size) {
        return StartKeyFrameVideo(video, fileName, size, "Recording Narration Video");
    };

    // Without a room the facts keep their default values. The two states compared with 0 are
    // reduced to yes or no, so a visibility state of 2 counts as visible just like 1.
    services.room = [roomObject = core.HandCell(&SessionObjects::room)] {
        NarrationPlayer::RoomFacts facts;
        if (const RoomManager* room = roomObject) {
            facts.visible = room->GetRoomVisibilityState() != 0;
            facts.keepScreenAndFloor = room->GetKeepTVandFloor() != 0;
            facts.tableMode = room->GetTableMode();
            facts.chairCount = room->GetChairCount();
        }
        return facts;
    };
    // False means that no project is open, and an attached one is then not looked at. The open
    // project is seeded first, so values that both send through the same call end up as the
    // attached project's.
    services.seedProjects = [projects](MultiplayerClient& client) {
        BaseProject* project = projects->GetProject();
        if (!project) return false;
        SeedProject(client, *project, false);
        if (VoxelProject* attached = projects->GetAttachedProject()) SeedProject(client, *attached, true);
        return true;
    };
    // A replay goes on either way; a failed close is in the log.
    services.closeProjects = [session] { (void)session->CloseProjects(); };
    // An enabled drone takes precedence over the viewer's own position and camera. Both returns
    // must produce the same pair of vectors, since the lambda's return type is deduced from them.
    services.viewer = [camera, droneCamera, worldTransform = objects.worldTransform] {
        const DroneCamera* drone = droneCamera;
        if (drone && drone->GetIsDroneEnabled()) {
            const glm::vec3 position = drone->GetDronePosition();
            const glm::vec3 toFocus = drone->GetFocusPoint() - position;
            // The direction runs from the drone to its focus point: from (0, 0, 0) to a focus at
            // (0, 0, -5) the difference has length 5 and becomes (0, 0, -1). When both points
            // coincide the zero vector is returned as it is, because normalizing it would divide
            // by zero.
            return std::make_pair(position, glm::length(toFocus) > 0.0f ? glm::normalize(toFocus) : toFocus);
        }
        const KZ::VRWorldTransform* world = worldTransform;
        // Position and direction fall back separately: the origin without a world transform, and
        // straight along negative z without a camera.
        return std::make_pair(world ? world->GetTransformedCenter() : glm::vec3(0.0f),
                              camera ? camera->GetDirection() : glm::vec3(0.0f, 0.0f, -1.0f));
    };
    services.cameraDirection = [camera] {
        return camera ? camera->GetDirection() : glm::vec3(0.0f, 0.0f, -1.0f);
    };
    // Desktop placement: no headset runtime exists here, so the view turns with the camera.
    services.placeViewer = [camera, worldTransform = objects.worldTransform](const glm::vec3& position, const glm::vec3& direction) {
        KZ::VRWorldTransform* world = worldTransform;
        // Both objects are needed; leaving here avoids moving the world without the camera.
        if (!world || !camera) return;
        // The world's rotation is cleared first, so that the direction is carried by the camera
        // alone.
        world->SetRotation(0.0f);
        // A zero direction leaves the camera facing as before; any other is scaled to length 1, so
        // (0, 0, -2) becomes (0, 0, -1).
        if (glm::length(direction) > 0.0f) camera->SetDirection(glm::normalize(direction));
        world->SetOffset(position);
        // The pivot is read after the rotation and offset are set, so the camera gets its place
        // from the new transform. The matrices are updated last, once direction and position have
        // both changed.
        camera->SetPosition(world->GetTransformedPivot());
        camera->UpdateMatrices();
    };
    services.setDronePosition = [droneCamera](const glm::vec3& position) {
        if (DroneCamera* drone = droneCamera) drone->SetDronePosition(position);
    };
    services.setDroneEnabled = [droneCamera](bool on) {
        if (DroneCamera* drone = droneCamera) drone->SetDroneEnabled(on);
    };
    services.openedProjectName = [projects] {
        BaseProject* project = projects->GetProject();
        return project ? project->GetProjectName() : std::string();
    };
    services.attachedProjectName = [projects] {
        VoxelProject* attached = projects->GetAttachedProject();
        return attached ? attached->GetProjectName() : std::string();
    };
    return services;
}

// The narration player's table reaches the supplemental file manager through HandLater, while this
// one takes the player straight from the current objects, so the player should exist by now.
// AddSlideServices then adds its entries to the same table.
SupplementalFileManager::Services MakeSupplementalFileServices(Core& core) {
    const SessionObjects objects = core.Objects();
    SupplementalFileManager::Services services;
    services.requireSupplementalFile = [narrationPlayer = objects.narrationPlayer](const std::string& path) {
        if (NarrationPlayer* player = narrationPlayer) player->RequireSupplementalFile(path);
    };
    services.client = objects.multiplayerClient;
    services.worldState = objects.worldState;
    AddSlideServices(core, services);
    return services;
}

// The caller shares ownership of the buttons, not of the player behind them.
std::shared_ptr<PodiumNarration> MakePodiumNarration(Core& core) { return std::make_shared<PlayerButtons>(core.Objects().narrationPlayer); }
