// Drawing on demand: a desktop frame whose picture would come out as the last one drawn is
// not drawn again. The frame is compared by what it is drawn from (the window, the view, the
// room, the volumes, every setting) plus a few signals from outside (input, work handed back
// to the frame thread); whatever moves on its own draws every frame, and a still window is
// drawn again now and then in case something changed that nothing here sees.
#include <GLFW/glfw3.h>

#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "application/core/openprojects.h"
#include "dronecamera/dronecamera.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "meshes/meshset/meshset.h"
#include "geometryrenderer/geometryrenderer.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "roommanager/roommanager.h"
#include "screensaver/screensaver.h"
#include "taskmanager/taskmanager.h"
#include "tutorial/tutorial.h"

namespace {

void AddText(KZ::DepthKey& key, const std::string& text) {
    key.Add(uint64_t(text.size()));
    key.AddBytes(text.data(), text.size());
}

// Without `volumes`, what the project draws into the scene around its volume: outlines of
// highlighted meshes, which move with the volume.
void AddProject(KZ::DepthKey& key, VoxelProject* project, bool volumes) {
    key.Add(project);
    if (!project) return;
    if (volumes) {
        key.Add(project->GetCurrentFrameId());
        key.Add(project->GetFrameLoadState());
        project->GetOctree().AddPictureState(key);
    }
    if (const std::shared_ptr<MeshSet> meshes = project->GetMeshSetPtr()) {
        key.Add(meshes->GetNewMeshCount());
        key.Add(meshes->GetFirstHighlightedMesh().get());
        if (!volumes && meshes->GetFirstHighlightedMesh()) key.MarkUnknown();
    }
}

}  // namespace

bool qvApplication::IsPictureBusy() {
    if (!m_core) return true;
    const PictureSources& sources = m_pictureSources;
    if (IsVRActive()) return true;
    // A session's users, a hosted room's status lines and shared state change at any time.
    if (const MultiplayerClient* client = sources.multiplayerClient;
        client && client->GetState() != MultiplayerClient::Offline)
        return true;
    if (MultiplayerServer* server = sources.localServer; server && server->IsRunning()) return true;
    // Menus hover, blink, fill in thumbnails and histograms as they arrive.
    if (MenuStateMachine* menus = sources.menus; menus && (menus->IsMenuOpen() || menus->IsRemoteMenuShown()))
        return true;
    if (const NarrationPlayer* narration = sources.narration;
        narration && narration->GetState() != NarrationPlayer::Idle)
        return true;
    if (const PresentationManager* presentations = sources.presentations;
        presentations && presentations->GetState() != PresentationManager::Idle)
        return true;
    // A receiver (a video, a picture, a thumbnail) takes the frames as they are drawn.
    if (const CaptureManager* capture = sources.capture;
        capture && (capture->GetCaptureReceiver() || capture->GetIsThumbnailCapture()))
        return true;
    if (KeyFrameManager* keys = sources.keyFrames;
        keys && (keys->GetIsCapturing() || keys->GetPlayKeyFrameSequence() || keys->GetPlayIntroSequence()))
        return true;
    if (const ScreenSaver* saver = sources.screenSaver; saver && (saver->GetIsExhibitMode() || saver->GetIsScreenSaverOn()))
        return true;
    if (const DroneCamera* drone = sources.drone; drone && drone->GetIsDroneEnabled()) return true;
    if (const Tutorial* tutorial = sources.tutorial; tutorial && tutorial->IsRunning()) return true;
    if (const HUD* hud = sources.hud; hud && (hud->IsWarningActive() || hud->IsNotificationActive() || hud->IsProgressShown()))
        return true;
    // The room's light fading after a project opened or closed.
    if (const RoomManager* room = sources.room; room && (room->GetBrightnessState() == RoomManager::k_dimming ||
                                                           room->GetBrightnessState() == RoomManager::k_brightening))
        return true;
    return false;
}

void qvApplication::MakePictureKey(KZ::DepthKey& key, bool volumes) {
    key.Reset();
    const PictureSources& sources = m_pictureSources;
    key.Add(m_screenViewport);
    key.Add(m_iconified);
    key.Add(ConfigManager::GetChangeCount());
    // Work handed back to the frame thread (IPC requests, finished loads and tasks) may
    // change anything.
    key.Add(TaskManager::GetInstance().GetMainThreadRunCount());
    if (const KZ::Camera* camera = sources.camera) {
        key.Add(camera->GetPosition());
        key.Add(camera->GetTarget());
        key.Add(camera->GetUp());
        key.Add(camera->GetDirection());
    }
    if (const KZ::VRWorldTransform* world = sources.worldTransform) {
        key.Add(world->GetCombinedMatrix());
        key.Add(world->GetTransformedCenter());
        key.Add(world->GetOffset());
        key.Add(world->GetPivot());
        key.Add(world->GetRotation());
    }
    if (const RoomManager* room = sources.room) {
        key.Add(room->GetBrightness());
        key.Add(room->GetTableMode());
        // Its screens: the projects' own lines reach them past the text kept below.
        key.Add(room->GetDisplayWriteCount());
    }
    for (size_t i = 0; i < m_roomTextCount; ++i) AddText(key, m_roomText[i]);
    if (const VRSelector* selector = sources.selector) {
        AddText(key, selector->GetStatusText());
        key.Add(selector->GetFullscreen());
        key.Add(selector->GetIsHidden());
    }
    if (const MenuStateMachine* menus = sources.menus) key.Add(menus->GetStateCount());
    AddProject(key, BaseProject::ToVoxelProject(sources.projects->GetProject()), volumes);
    AddProject(key, sources.projects->GetAttachedProject(), volumes);
    // What this frame's producers collected: the shared geometry says what it holds; strokes
    // and instanced spheres cannot, and draw every frame while there are any.
    if (const GeometryRenderer* geometry = sources.geometry) geometry->AddToDepthKey(key, glm::mat4(1.0f));
    if (const DrawingManager* drawings = sources.drawings; drawings && drawings->GetRenderCount() > 0)
        key.MarkUnknown();
}

bool qvApplication::DrawIfChanged() {
    if (!m_core || !m_hasGlfw) return false;
    const double now = glfwGetTime();
    bool draw = m_pictureChanged.exchange(false, std::memory_order_relaxed) || m_lastDrawCast || IsPictureBusy() ||
                m_lastDrawSeconds < 0.0 || now - m_lastDrawSeconds >= k_refreshSeconds;
    MakePictureKey(m_pictureKey);
    const bool known = m_pictureKey.IsKnown();
    const KZ::DepthKey::Digest digest = known ? m_pictureKey.GetDigest() : KZ::DepthKey::Digest{};
    if (!known || !m_drawnPictureKnown || digest != m_drawnPicture) draw = true;
    if (!draw) {
        EndFrameCollectors();
        return false;
    }
    // Whether a volume is cast anew in this frame: its next frame is drawn too.
    int64_t castsBefore = 0;
    auto casts = [projects = m_pictureSources.projects] {
        int64_t sum = 0;
        if (VoxelProject* project = BaseProject::ToVoxelProject(projects->GetProject()))
            sum += project->GetOctree().GetCastDrawCount();
        if (VoxelProject* attached = projects->GetAttachedProject()) sum += attached->GetOctree().GetCastDrawCount();
        return sum;
    };
    castsBefore = casts();
    DrawAll();
    m_lastDrawCast = casts() != castsBefore;
    m_drawnPicture = digest;
    m_drawnPictureKnown = known;
    m_lastDrawSeconds = now;
    return true;
}

bool qvApplication::IsAwaitingData() {
    const OpenProjects* projects = m_pictureSources.projects;
    if (!projects) return false;
    for (VoxelProject* project : {BaseProject::ToVoxelProject(projects->GetProject()), projects->GetAttachedProject()}) {
        if (!project) continue;
        const OctreeDriver& octree = project->GetOctree();
        if (octree.GetCountOfMissingBlock() > 0 || !octree.GetRequests().empty()) return true;
    }
    return false;
}
