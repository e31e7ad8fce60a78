/*
 * Gives projects access to the session's objects and holds the Core functions that open, replace
 * and close projects. Session calls go to objects that Core hands in later, and while one is
 * absent they do nothing or return a neutral value. Projects register on creation and report their
 * destruction, which also clears Core's slots. At the end DetachProjects empties the shared link
 * and releases the projects still alive. Core keeps one open and one attached project, each with a
 * flag saying whether Core must delete it.
 */
#include "application/services/projects/coreprojectsession.h"

#include <vector>

#include "application/services/projects/annotationformats.h"
#include "capture/capturemanager.h"
#include "capture/snapshotcapturereceiver.h"
#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "panels/tablet.h"
#include "menustates/menustatemachine.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "roommanager/roommanager.h"
#include "statesync/worldstate.h"

// Whether there is a window is read once, here. The link is a separately shared atomic holding
// this session's address, so its holders can still read it after the session has gone.
CoreProjectSession::CoreProjectSession(Core& core)
    : m_core(core),
      m_openProjects(core.Live().projects),
      m_hasWindow(core.HasGlfw()),
      m_volumeLibrary(core.HandLater(&SessionObjects::volumeLibrary)),
      m_geometryRenderer(core.HandLater(&SessionObjects::geometryRenderer)),
      m_worldTransform(core.HandLater(&SessionObjects::worldTransform)),
      m_eventManager(core.HandLater(&SessionObjects::eventManager)),
      m_voiceCommands(core.HandLater(&SessionObjects::voiceCommands)),
      m_inputManager(core.HandLater(&SessionObjects::inputManager)),
      m_menuStateMachine(core.HandLater(&SessionObjects::menuStateMachine)),
      m_room(core.HandLater(&SessionObjects::room)),
      m_worldState(core.HandLater(&SessionObjects::worldState)),
      m_multiplayerClient(core.HandLater(&SessionObjects::multiplayerClient)),
      m_drawings(core.HandLater(&SessionObjects::drawings)),
      m_hud(core.HandLater(&SessionObjects::hud)),
      m_labelTextures(core.HandLater(&SessionObjects::labelTextures)),
      m_objectScene(core.HandLater(&SessionObjects::objectScene)),
      m_narrationPlayer(core.HandLater(&SessionObjects::narrationPlayer)),
      m_camera(core.HandLater(&SessionObjects::camera)),
      m_keyFrames(core.HandLater(&SessionObjects::keyFrames)),
      m_cards(core.HandLater(&SessionObjects::cards)),
      m_capture(core.HandLater(&SessionObjects::capture)),
      m_tablet(core.HandLater(&SessionObjects::tablet)),
      m_annotationFormats(std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats())),
      m_link(std::make_shared<std::atomic<ProjectSession*>>(this)) {}

std::shared_ptr<const ProjectIO::AnnotationFormats> CoreProjectSession::GetAnnotationFormats() {
    return m_annotationFormats;
}

VolumeLibrary* CoreProjectSession::GetVolumeLibrary() { return m_volumeLibrary; }
GeometryRenderer* CoreProjectSession::GetGeometryRenderer() { return m_geometryRenderer; }
const KZ::VRWorldTransform* CoreProjectSession::GetVRWorldTransform() { return m_worldTransform; }

KZ::EventManager* CoreProjectSession::GetEventManager() { return m_eventManager; }
VoiceCmd::VoiceCommandManager* CoreProjectSession::GetVoiceCommandManager() { return m_voiceCommands; }
InputManager* CoreProjectSession::GetInputManager() { return m_inputManager; }
bool CoreProjectSession::HasAttachedProject() { return m_openProjects->HasAttachedProject(); }
bool CoreProjectSession::IsMenuCurrent(int menuId) {
    const MenuStateMachine* machine = m_menuStateMachine;
    // The range is checked before the narrowing cast: 256 would otherwise wrap to 0 and -1 to 255,
    // and match a menu nobody asked about.
    return machine && menuId >= 0 && menuId <= 255 && machine->IsCurrentMenu(static_cast<uint8_t>(menuId));
}
void CoreProjectSession::ToggleRoom() {
    if (RoomManager* room = m_room) room->SetRoomVisibleState(!room->GetRoomVisibilityState());
}
StateSync::WorldState* CoreProjectSession::GetWorldState() { return m_worldState; }
MultiplayerClient* CoreProjectSession::GetMultiplayerClient() { return m_multiplayerClient; }

bool CoreProjectSession::GetTableMode() {
    const StateSync::WorldState* state = m_worldState;
    return state && state->GetTableMode();
}

void CoreProjectSession::PublishProjectTransform(bool attached, const glm::mat4& transform) {
    MultiplayerClient* client = m_multiplayerClient;
    if (!client) return;
    if (attached)
        client->UpdateAttachedProjectTransform(transform);
    else
        client->UpdateProjectTransform(transform);
}

// Resets what other users see of a project. Only the placement depends on `attached`; the cut
// planes, annotations and ray caster are reset in either case. `meshNames` must list each mesh to
// reset, since no others are touched.
void CoreProjectSession::PublishEmptyProjectState(bool attached, const std::vector<std::string>& meshNames) {
    MultiplayerClient* client = m_multiplayerClient;
    if (!client) return;
    // All zeros, not the identity: such a matrix cannot be inverted, so it differs from every
    // usable placement. The meshes below do go back to the identity.
    PublishProjectTransform(attached, glm::mat4(0.0f));
    std::vector<glm::vec4> planes(10, glm::vec4(0.0f));
    client->UpdateCutplanes(planes);
    for (const std::string& mesh : meshNames) client->UpdateMeshTransforms(mesh, glm::mat4(1.0f));
    client->UpdateMultiTrackingHash("");
    client->UpdateMultiTrackingSeries({});
    client->UpdateCountingPoints({});
    client->UpdateAngleMeasurements({});
    client->UpdateLengthMeasurements({});
    client->UpdateSurfaceTagOpacities({});
    client->UpdateRayCasterTransform(glm::mat4(1.0f));
    client->UpdateIsRayCasterSaved(false);
    client->UpdateMVDSource(0);
}

void CoreProjectSession::MoveTransformToFrontOfChair(ITransformation& transformation) {
    if (RoomManager* room = m_room) room->MoveTransformToFrontOfChair(transformation);
}

// A project's lines are its own text (names, paths): never a format.
void CoreProjectSession::PushTextline(const std::string& line) {
    if (RoomManager* room = m_room) room->PushTextlineVerbatim(line);
}

bool CoreProjectSession::HasProgressBar() {
    RoomManager* room = m_room;
    return room && room->HasProgressBar();
}

void CoreProjectSession::OpenProgressBar(const std::string& title) {
    if (RoomManager* room = m_room) room->OpenProgressBar(title);
}

void CoreProjectSession::UpdateProgressBar(float progress) {
    if (RoomManager* room = m_room) room->UpdateProgressBar(progress);
}

void CoreProjectSession::CloseProgressBar() {
    if (RoomManager* room = m_room) room->CloseProgressBar();
}

void CoreProjectSession::ShowNotification(const std::string& text, int milliseconds) {
    if (HUD* hud = m_hud) hud->ShowNotification(text, milliseconds);
}
LabelTextureFactory* CoreProjectSession::GetLabelTextureFactory() { return m_labelTextures; }
ObjectScene* CoreProjectSession::GetObjectScene() { return m_objectScene; }

int CoreProjectSession::GetNarrationPlayerState() {
    const NarrationPlayer* player = m_narrationPlayer;
    return player ? player->GetState() : 0;
}
KZ::Camera* CoreProjectSession::GetCamera() { return m_camera; }

bool CoreProjectSession::IsCapturingKeyFrames() {
    KeyFrameManager* keyFrames = m_keyFrames;
    return keyFrames && keyFrames->GetIsCapturing();
}

bool CoreProjectSession::IsRestoringSharedCard() {
    const CardManager* cards = m_cards;
    return cards && cards->IsRestoringSharedCard();
}

// The key-frame manager is itself the clock. Converting it to the base type needs its full
// definition, so the forward declaration in the header is not enough here.
KeyFrameClock* CoreProjectSession::GetKeyFrameClock() { return m_keyFrames; }

DrawingManager* CoreProjectSession::GetDrawingManager() { return m_drawings; }

void CoreProjectSession::BindNarrationToDatabase(const ProjectIO::DBAccessor& database) {
    if (NarrationPlayer* player = m_narrationPlayer) player->InjectDB(database);
}

void CoreProjectSession::BindKeyFramesToDatabase(const ProjectIO::DBAccessor& database) {
    if (KeyFrameManager* keyFrames = m_keyFrames) keyFrames->InjectDB(database);
}

// The next drawn frame renders the picture off-screen, framed on the project; the framing
// ends with the picture's arrival.
bool CoreProjectSession::RequestThumbnailCapture(int width, int height, std::function<void(const Raster&)> receiver) {
    CaptureManager* capture = m_capture;
    // Refused requests change nothing and never call the receiver: a width of 0, an empty receiver
    // or a session without a window each return false.
    if (!capture || !m_hasWindow || width < 1 || height < 1 || !receiver) return false;
    // The callback holds the capture manager's pointer and the receiver, not this session, so the
    // picture's arrival does not go through the session.
    capture->SetReciever(std::make_shared<SnapshotCaptureReceiver>(
        glm::ivec2(width, height), false, [capture, receiver = std::move(receiver)](Raster frame) {
            // Cleared before the receiver runs, so a receiver that asks for another thumbnail at
            // once keeps the flag its own request sets.
            capture->SetIsThumbnailCapture(false);
            receiver(frame);
        }));
    capture->SetIsThumbnailCapture(true);
    return true;
}

// Harmless after an earlier DetachProjects: the set is then empty, and Core is not called.
CoreProjectSession::~CoreProjectSession() { DetachProjects(); }

// Records the project without owning it, so that DetachProjects can reach it later.
void CoreProjectSession::OnProjectCreated(BaseProject* project) {
    std::lock_guard<std::mutex> lock(m_projectsMutex);
    m_projects.insert(project);
}

void CoreProjectSession::OnProjectDestroyed(const BaseProject* project) {
    {
        std::lock_guard<std::mutex> lock(m_projectsMutex);
        // The cast serves only to match the set's key type; the project is not changed, and one
        // that is not in the set is ignored.
        m_projects.erase(const_cast<BaseProject*>(project));
    }
    // Called after the lock is released, so Core's work never runs under m_projectsMutex.
    m_core.ForgetProject(project);
}

// Holders should load the pointer afresh at each use instead of keeping the loaded value, since it
// turns null once DetachProjects has run.
std::shared_ptr<const std::atomic<ProjectSession*>> CoreSessionLink(const Core& core) {
    // Core's session slot holds this class only.
    const auto* session = static_cast<const CoreProjectSession*>(core.GetProjectSession());
    return session ? session->GetLink() : nullptr;
}

void CoreProjectSession::DetachProjects() {
    // Emptied first, so that services holding the link already read null while the projects are
    // being detached.
    m_link->store(nullptr);
    std::unordered_set<BaseProject*> alive;
    {
        std::lock_guard<std::mutex> lock(m_projectsMutex);
        // The set is taken out under the lock and walked without it. The mutex is not recursive,
        // so a project calling back into OnProjectDestroyed from the loop would otherwise block on
        // its own thread.
        alive.swap(m_projects);
    }
    for (BaseProject* project : alive) {
        // Core drops its pointer and its ownership flag before the project loses the session, so
        // Core will not delete this project afterwards.
        m_core.ForgetProject(project);
        project->DetachSession();
    }
}

// The projects Core owns are destroyed through their virtual destructors.
void Core::SetProject(BaseProject* project) {
    // Setting the project that is already open must not close it; its ownership flag stays as it
    // was.
    if (project && project == m_openProjects.m_project) return;
    // Another project takes the place: a failed close of the old one is in the log.
    (void)CloseProjects();
    m_openProjects.m_project = project;
}

// The flag is set after SetProject, which clears it on the way. Adopting the project that is
// already open just turns a borrowed one into an owned one; adopting null closes both projects.
void Core::AdoptProject(BaseProject* project) {
    SetProject(project);
    m_ownsProject = project != nullptr;
}

void Core::ReplaceAttachedProject(VoxelProject* project, bool owned) {
    VoxelProject* previous = m_openProjects.m_attachedProject;
    const bool ownedPrevious = m_ownsAttachedProject;
    m_openProjects.m_attachedProject = project;
    m_ownsAttachedProject = project && owned;
    // Deleted last, when the slot already holds the new project, so a ForgetProject for the old
    // one finds nothing to clear. Handing in the same project again deletes nothing and changes
    // only who owns it.
    if (previous != project && ownedPrevious) delete previous;
}

void Core::SetAttachedProject(VoxelProject* project) { ReplaceAttachedProject(project, false); }

void Core::AdoptAttachedProject(VoxelProject* project) { ReplaceAttachedProject(project, true); }

// Never deletes: it is for a project that is going away by other means. Both slots are checked,
// and each flag is cleared with its pointer so that a later close cannot delete the project again.
void Core::ForgetProject(const BaseProject* project) {
    if (!project) return;
    if (project == m_openProjects.m_project) {
        m_openProjects.m_project = nullptr;
        m_ownsProject = false;
    }
    if (project == m_openProjects.m_attachedProject) {
        m_openProjects.m_attachedProject = nullptr;
        m_ownsAttachedProject = false;
    }
}

// Makes the open project the current one and binds the attached one to it as not current. It is
// const because it changes the projects and not Core's slots. If the open project is not a volume
// project, none is made current here.
void Core::ResetProjectSelection() const {
    if (VoxelProject* attached = m_openProjects.m_attachedProject) {
        attached->SetIsBound(true);
        attached->SetIsCurrent(false);
        attached->SetMoveMeshOnly(false);
    }
    if (VoxelProject* open = BaseProject::ToVoxelProject(m_openProjects.m_project)) {
        open->SetIsCurrent(true);
        open->SetMoveMeshOnly(false);
    }
}

namespace {

// Deletes a project Core owns and finishes its store now. The store is finished after the
// project is gone, so that its tasks and mesh jobs have ended; whoever else still holds the
// store then finds it closed, as after any finish.
KZ::Status DeleteOwnedProject(BaseProject* project) {
    if (!project) return KZ::Status::Ok();
    VoxelProject* voxels = BaseProject::ToVoxelProject(project);
    // The store handle has to be taken before the delete, as the project can no longer be asked
    // for it afterwards. Other kinds of project get an empty handle and skip the finish.
    ProjectIO::Project store = voxels ? voxels->GetProjectFile() : ProjectIO::Project(nullptr);
    delete project;
    return store.IsEmpty() ? KZ::Status::Ok() : store.FinishFiles();
}

}  // namespace

// Empties both slots and deletes only what Core owns: a borrowed project stays alive with its host
// and its store is not finished here. The result carries the outcome of finishing the owned
// stores.
KZ::Status Core::CloseProjects() {
    BaseProject* open = m_openProjects.m_project;
    const bool ownsOpen = m_ownsProject;
    // The slot is emptied before the delete, so nothing that asks Core for the open project during
    // its destruction gets a half-destroyed one.
    m_openProjects.m_project = nullptr;
    m_ownsProject = false;
    KZ::Status closed;
    if (ownsOpen) closed = DeleteOwnedProject(open);
    VoxelProject* attached = m_openProjects.m_attachedProject;
    const bool ownsAttached = m_ownsAttachedProject;
    m_openProjects.m_attachedProject = nullptr;
    m_ownsAttachedProject = false;
    // Reached even when the open project's store failed to finish, so one failure does not leave
    // the attached project open.
    if (ownsAttached) closed.Update(DeleteOwnedProject(attached));
    return closed;
}

void CoreProjectSession::RebuildShaderControls() {
    if (MenuStateMachine* menus = m_menuStateMachine) menus->RebuildShaderControls();
}

// All three arguments are ignored: the wrist menu is told to refresh its boxes whichever project
// changed.
void CoreProjectSession::OnChannelColorsChanged(bool, const std::array<int, 4>&, int) {
    if (MenuStateMachine* menus = m_menuStateMachine)
        if (WristMenu* wrist = menus->GetWristMenu()) wrist->UpdateChannelCheckboxes();
}

bool CoreProjectSession::IsTabletShown() {
    const Tablet* tablet = m_tablet;
    return tablet && tablet->IsShown();
}

int CoreProjectSession::GetTabletTab() {
    const Tablet* tablet = m_tablet;
    // -1 stands for no tablet, because 0 could be the index of a real tab.
    return tablet ? tablet->GetTabIndex() : -1;
}

// The histogram and the averages get the same channel colours, so the two displays agree. Without
// a tablet the figures are dropped, not kept for one that appears later.
void CoreProjectSession::ShowVolumeStatistics(const std::vector<glm::vec4>& histogram, const glm::vec4& averages,
                                              float porosity, const glm::mat4& channelColors) {
    Tablet* tablet = m_tablet;
    if (!tablet) return;
    tablet->UpdateHistogram(histogram, channelColors);
    tablet->UpdateFromProject(averages, channelColors);
    tablet->UpdatePorosity(porosity);
}

void CoreProjectSession::ShowColocalization(const glm::vec2& coefficients) {
    if (Tablet* tablet = m_tablet) tablet->UpdateColocalization(coefficients);
}
