// One frame of the application: every session object advanced in a fixed order, and the
// lines the room's display shows for the frame. An object Core does not hold (no window, or
// a session without multiplayer) skips its steps.
#include "application/services/host/ddehandler.h"
#include "audio/audioscene.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "confettimanager/confettimanager.h"
#include "avatarmanager/avatarmanager.h"
#include "application/core/core.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "virtualdisplay/virtualdisplay.h"
#include "dronecamera/dronecamera.h"
#include "dronecamera/dronefollowing.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "application/frame/hud.h"
#include "application/frame/monitorlaser.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/usergeometrysync.h"
#include "narration/narrationplayer.h"
#include "panels/teleprompter.h"
#include "imagearc/imagearc.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzarcballcontroller.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzcamerafreeflightcontroller.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "application/services/menus/corepanelservices.h"
#include "podium/podium.h"
#include "podium/preview.h"
#include "presentations/presentationmanager.h"
#include "application/frame/qvapplication.h"
#include "roommanager/roommanager.h"
#include "screensaver/screensaver.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/toolchainmanager.h"
#include "tutorial/tutorial.h"
#include "usagereporter/usagereporter.h"

namespace {
// The tracking mode seen last, process-wide: a replaced application does not reset it.
int32_t s_lastTrackingMode = 1;

// The voices of the frame; the listener stands at the local user's head while a narration
// plays or a session is connected.
void UpdateAudio(const SessionObjects& objects, AudioScene& audio, float seconds, bool connected) {
    audio.Update(seconds);
    const NarrationPlayer* narration = objects.narrationPlayer;
    const int narrationState = narration ? narration->GetState() : NarrationPlayer::Idle;
    if (!connected && narrationState != NarrationPlayer::Playing) return;
    if (const KZ::VRWorldTransform* world = objects.worldTransform)
        audio.SetListenerPosition(world->GetTransformedCenter());
    if (const KZ::Camera* camera = objects.camera)
        audio.SetListenerOrientation(camera->GetDirection(), glm::vec3(0.0f, 0.0f, 1.0f));
}
}  // namespace

void qvApplication::PushRoomText(const char* line) {
    // The strings keep their storage from frame to frame, so the same lines cost nothing.
    if (m_roomTextCount == m_roomText.size()) m_roomText.emplace_back();
    m_roomText[m_roomTextCount++].assign(line);
    // Passed as data: a line may carry text from elsewhere, which is no format.
    if (RoomManager* room = m_objects.room) room->PushTextlineVerbatim(line);
}

void qvApplication::Update(float seconds) {
    if (!m_core) return;
    ++m_frameCount;
    m_roomTextCount = 0;
    const Core& core = *m_core;
    const SessionObjects& objects = m_objects;

    // 1-3: usage reports; the multiplayer client, its firewall warning and its connection
    // changes.
    if (m_usageReporter) m_usageReporter->Update(seconds);
    MultiplayerClient* client = objects.multiplayerClient;
    StateSync::WorldState* state = objects.worldState;
    MenuStateMachine* menus = objects.menuStateMachine;
    if (client) {
        client->Update(seconds);
        if (client->GetShowTCPWarning()) {
            if (HUD* hud = objects.hud) hud->ShowWarning("Check Firewall (TCP)", 5000);
            client->SetShowTCPWarning(false);
        }
        const int connection = client->GetState();
        if (connection != m_lastConnectionState) {
            // A session that ended stops showing the menu another user had open.
            if (m_lastConnectionState == MultiplayerClient::Connected) {
                if (state) state->Write<uint16_t>(StateSync::Global::k_narrationMenuState, 0);
                if (menus) menus->ShowRemoteMenuState(0);
            }
            m_lastConnectionState = connection;
            // Tools usable only in a room (the multiplayer tool) are listed as available or not.
            if (menus) menus->RequestToolListRefresh(true);
        }
    }
    // 4: confetti.
    if (ConfettiManager* confetti = objects.confetti) confetti->Update(seconds);
    // 5: a new user slot (joined, or recording) starts from the room's camera place, unless a
    // narration is being recorded.
    if (client && client->GetUserId() != m_lastUserId) {
        const int userId = client->GetUserId();
        const NarrationPlayer* recorder = objects.narrationPlayer;
        const bool recording = recorder && recorder->GetState() == NarrationPlayer::Recording;
        if (userId != -1 && !recording)
            if (KeyFrameManager* keyFrames = objects.keyFrames) keyFrames->ResetCameraTransformation();
        m_lastUserId = userId;
    }
    // 6-7: the audio scene and listener.
    const int multiplayerState = client ? client->GetState() : MultiplayerClient::Offline;
    const bool connected = multiplayerState == MultiplayerClient::Connected;
    if (AudioScene* audio = objects.audioScene) UpdateAudio(objects, *audio, seconds, connected);
    // 8: the world transform's animations.
    if (KZ::VRWorldTransform* world = objects.worldTransform) world->Update(seconds);
    // 9: no flying while a menu is open (its keys are the menu's) or the virtual display is in
    // use; keys held when it opened are let go.
    VRSelector* selector = objects.vrSelector;
    if (m_flyThrough) {
        const bool flyingOff = (menus && menus->IsMenuOpen()) || (selector && selector->ShouldUseVirtualDisplay());
        m_flyThrough->SetEventsDisabled(flyingOff);
        if (flyingOff) m_flyThrough->ReleaseHeldKeys();
    }
    // 10: tutorial, object scene and statistics; then the completions of finished tasks.
    if (ObjectScene* scene = objects.objectScene) scene->Update();
    // The previous frame's draws are closed here: the profiler shows them with the frame rate.
    KZ::Statistics::GetInstance().Update(seconds);
    TaskManager::GetInstance().ProcessMainThreadTasks();
    // 11: the desktop camera.
    if (m_flyThrough) m_flyThrough->Update(seconds, m_debugGui != 0);
    // 12-15: displays, the menu states, wrist tools, narration, presentations.
    if (selector) {
        // A display that reported no density is taken at the desktop text's 92 DPI.
        const glm::ivec2 dpi(m_dpi.x > 0 ? m_dpi.x : 92, m_dpi.y > 0 ? m_dpi.y : 92);
        selector->Update(m_screenViewport, glm::vec2(72.0f / static_cast<float>(dpi.x), 72.0f / static_cast<float>(dpi.y)),
                         seconds);
    }
    if (VirtualDisplay* display = objects.virtualDisplay) {
        display->SetMode(selector && selector->ShouldUseVirtualDisplay() ? VirtualDisplayLayout::k_headset
                                                                         : VirtualDisplayLayout::k_desktop);
        display->Update(seconds);
    }
    if (menus) menus->Update(seconds, objects.camera);
    RepeatPointerToNewMenu();
    // 17: narration (stepped by the video's clock instead while a video is captured), capture
    // (which moves a captured scene to the video's next frame time); the preview, the
    // podium, the image arc and render.
    KeyFrameManager* capturingKeyFrames = objects.keyFrames;
    const bool capturingVideo = capturingKeyFrames && capturingKeyFrames->GetIsCapturing();
    if (NarrationPlayer* narration = objects.narrationPlayer; narration && !capturingVideo) narration->Update(seconds);
    if (CaptureManager* capture = objects.capture) capture->Update(seconds);
    if (PresentationManager* presentations = objects.presentations) presentations->Update(seconds);
    // 15: in a session, the menu another user shows (unless a narration plays its own).
    const NarrationPlayer* player = objects.narrationPlayer;
    const bool narrationPlaying = player && player->GetState() == NarrationPlayer::Playing;
    if (connected && !narrationPlaying && menus && state) menus->ShowRemoteMenuState(state->GetNarrationMenuState());
    // 16: the projects other users opened, or a replayed narration opened, when their state
    // arrived. Read after the replay's step (above, or the capture's while a video is taken),
    // which hands on the recorded states as arrived ones.
    const bool received = state && state->GetReceived();
    if (received) FollowSharedProjects();
    // The preview changes while the session runs (the podium hands its own over): read live.
    if (Preview* preview = core.Live().preview) preview->Update(seconds);
    if (SupplementalFileManager* files = objects.supplementalFiles) files->Update(seconds);
    if (Podium* podium = objects.podium) podium->Update(seconds);
    if (ImageArc* arc = objects.imageArc) arc->Update();
    if (ImageRender* images = objects.imageRender) images->Update();
    // 17-18: avatars, the arcball controller.
    if (AvatarManager* avatars = objects.avatars) avatars->Update(seconds);

    // 19: the open project, or the welcome text of the room. A state that arrived carries the
    // other users' project settings: the projects apply them in their update.
    if (received) state->SetSharedSettingsPending(true);
    const bool demoMode = ConfigManager::GetBoolVariable("demoMode");
    // The arcball turns the open project only; without one it lets keys and mouse pass.
    if (m_arcball) m_arcball->SetDisabled(objects.projects->GetProject() == nullptr);
    if (objects.projects->GetProject()) {
        if (demoMode) {
            PushRoomText("<b><c#FF3333FF>Demo Mode Is On</c></b>");
            PushRoomText("<c#FF4444FF>No annotations will save</c>");
            PushRoomText("<n>");
        }
        UpdateProjects(seconds);
        // Both projects have applied the shared settings that arrived.
        if (state) state->SetSharedSettingsPending(false);
        if (m_arcball) m_arcball->Update();
    } else if (!connected) {
        PushRoomText("<b>Welcome to Qvistor!</b>");
        if (demoMode) {
            PushRoomText("<n>");
            PushRoomText("<b><c#FF3333FF>Demo Mode Is On</c></b>");
            PushRoomText("<c#FF4444FF>No annotations will save</c>");
        }
        PushRoomText("<n>");
        PushRoomText("Press the menu button to open the Project Menu.<n>In 2D mode, the keyboard menu button is the "
                     "<b>CTRL</b> button.");
        PushRoomText("Launch VR mode at the bottom-left corner of this screen,<n>or move around with the <b>WASD</b> "
                     "or <b>Arrow</b> keys and mouse. ");
    }
    // 20: the screen saver, while exhibit mode is on.
    if (ScreenSaver* saver = objects.screenSaver; saver && saver->GetIsExhibitMode()) saver->Update(seconds);
    // 21: the room this machine hosts, with its users.
    if (MultiplayerServer* server = objects.localServer; server && server->IsRunning()) PushServerStatus(*server);
    // 22: the session's line.
    if (multiplayerState == MultiplayerClient::Connected)
        PushRoomText("<b>Connected to Qvistor Server:</b>");
    else if (multiplayerState == MultiplayerClient::Recording)
        PushRoomText("<b>Recording...</b>");
    // 23: the projects' moves go out; the other users' come in.
    ExchangeTransforms(received);
    // 24: the other users' labels (the tool chains update with their own tools).
    if (connected) LabelOtherUsers();
    // 25-26: shared geometry, menus, voice commands; the drone camera; teleprompter, drawings.
    if (UserGeometrySync* shared = objects.userGeometrySync) {
        shared->SendGeometry();
        shared->DrawRemoteGeometry();
    }
    if (VoiceCmd::VoiceCommandManager* voice = objects.voiceCommands) voice->Update(seconds, objects.eventManager);
    if (DroneCamera* drone = objects.droneCamera) drone->Update();
    if (Teleprompter* teleprompter = objects.teleprompter) teleprompter->Update(seconds);
    if (DrawingManager* drawings = objects.drawings) drawings->Update(seconds);
    // 27: VR selector, room (which shows this frame's text), supplemental files, monitor
    // laser.
    if (RoomManager* room = objects.room) room->Update(seconds);
    if (MonitorLaser* laser = objects.monitorLaser) laser->Update(seconds);

    // 28: the back end (the VR selector's headset, else the desktop's own) and the head.
    KZ::VR::IVRBackend* backend = GetVRBackend();
    if (backend) {
        backend->Update(seconds);
        // Controller events go to the tool chains, which then point and grab with the hands.
        if (ToolchainManager* tools = objects.toolchainManager) {
            backend->PollEvents(*tools);
            tools->Update(seconds);
        }
        if (Tutorial* tutorial = objects.tutorial) tutorial->Update(seconds);
        if (KZ::VRWorldTransform* world = objects.worldTransform) world->SetCenter(backend->GetHeadPosition());
    }
    // The watch, the flip menu above it and the prompt, after the tools placed the watch.
    UpdatePanels(objects, seconds);
    // 29: in mirror mode every user looks at the same point of the room.
    if (state && state->GetIsMirrorModeEnabled()) {
        if (KZ::VRWorldTransform* world = objects.worldTransform) {
            world->SetOffset(GetMirrorViewPoint() - world->GetPivot());
            world->SetRotation(0.0f);
        }
    }
    // 30: in demo mode the view follows a shared drone camera when it moves.
    if (state) {
        const glm::mat4 drone = state->GetDroneCameraTransform();
        KZ::VRWorldTransform* world = objects.worldTransform;
        if (world && drone != glm::mat4(1.0f) && drone != m_lastDroneMatrix && demoMode)
            FollowSharedDroneCamera(drone, *world);
        m_lastDroneMatrix = drone;
    }
    // 31: a change of tracking mode locks (standing) or frees the fly-through movement and
    // places the camera anew.
    if (backend) {
        const int32_t mode = backend->GetTrackingSpace();
        if (mode != s_lastTrackingMode) {
            if (m_flyThrough) {
                if (mode == 0)
                    m_flyThrough->SetFrozen(true);
                else if (mode == 1 || mode == 2)
                    m_flyThrough->SetFrozen(false);
                m_flyThrough->SyncCamera();
            }
            s_lastTrackingMode = mode;
        }
    }
    // 32: the received state has been acted on, and a replay that no longer runs is over
    // (narration restores join here with the narration player). 33: the launch links.
    if (state) state->SetReceived(false);
    KeyFrameManager* keyFrames = objects.keyFrames;
    if (state && !(keyFrames && (keyFrames->GetPlayKeyFrameSequence() || keyFrames->GetPlayIntroSequence())))
        state->SetTransformReplay(false);
    if (DDEHandler* dde = objects.ddeHandler) {
        DDEHandler::ProcessMessages();
        dde->CheckForPrivateServerLaunch();
        dde->CheckForVaultraLaunch();
    }
}
