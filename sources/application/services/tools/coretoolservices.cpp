/*
 * Builds the closures through which the hand tools, the tutorial and the wrist menu reach the
 * session. ToolServiceSet makes nine empty structs, Fill writes the services into them in place,
 * and MakeToolchainServices passes the shares to the tool registrations and adds the toolchain's
 * own services. Projects are looked up at call time, so a switch of project is followed. Session
 * objects captured behind Fill are the pointers held when Fill ran, while MakeToolchainServices
 * uses HandLater for objects that may come after it.
 */
#include "application/services/tools/coretoolservices.h"

#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/services/tools/coremediatools.h"
#include "application/services/tools/coremeshtools.h"
#include "application/services/tools/coreprobetools.h"
#include "application/services/tools/coresharingtools.h"
#include "application/core/sessionobjects.h"
#include "configsettings/configsettings.h"
#include "volume/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/headslabmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "panels/flipmenu.h"
#include "screensaver/screensaver.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "roommanager/roommanager.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/countingtool/countingtoolregistration.h"
#include "toolchain/components/coordinatetool/coordinatetoolregistration.h"
#include "toolchain/components/cutplanetool/cutplanetoolregistration.h"
#include "application/services/tools/coretransformtool.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolregistration.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "panels/confirmationprompt.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/measuringtool/measuringtoolregistration.h"
#include "toolchain/components/drawingtool/drawingtoolregistration.h"
#include "toolchain/components/decoratortool/decoratortoolregistration.h"
#include "toolchain/components/labeltool/labeltoolregistration.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolregistration.h"
#include "toolchain/components/multivariatetool/multivariatetoolregistration.h"
#include "toolchain/components/pointtracertool/pointtracertoolregistration.h"
#include "toolchain/components/proofreadtool/proofreadtoolregistration.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolregistration.h"
#include "application/services/tools/coremeshcorrectortool.h"
#include "application/services/tools/coreswctool.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "projects/cutplanemanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "regions/roimanager/roimanager.h"
#include "application/frame/hud.h"
#include "confettimanager/confettimanager.h"
#include "multiplayer/usergeometrysync.h"
#include "toolchain/locomotionservices.h"
#include "virtualdisplay/virtualdisplay.h"
#include "wristwatch/wristwatch.h"

namespace {

// The current render of the current project, or null.
RenderSchemesRender* CurrentRender(const OpenProjects& projects) {
    // Null is carried through each step: no project, no schemes or no current render all end in
    // null, which the wrist menu reports as false.
    VoxelProject* project = projects.GetCurrentProject();
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}

// Asks the current project, not the open one that OpenProject returns.
const ITransformation* CurrentTransformation(const OpenProjects& projects) {
    VoxelProject* project = projects.GetCurrentProject();
    return project ? project->GetTransformation() : nullptr;
}

// The current project's scale (scene units per project unit), 1 without a project.
float CurrentScale(const OpenProjects& projects) {
    // Factor 1 leaves sizes as they are, matching CurrentProjectToWorld, which leaves points as
    // they are in the same case.
    const ITransformation* transformation = CurrentTransformation(projects);
    return transformation ? transformation->GetScale() : 1.0f;
}

// Without a transformation, project space is taken to be world space: (1, 2, 3) comes back as (1,
// 2, 3).
glm::vec3 CurrentProjectToWorld(const OpenProjects& projects, const glm::vec3& point) {
    const ITransformation* transformation = CurrentTransformation(projects);
    return transformation ? transformation->ProjectToWorld(point) : point;
}

// The conversion from the base type may leave null, so callers test the result.
VoxelProject* OpenProject(const OpenProjects& projects) { return BaseProject::ToVoxelProject(projects.GetProject()); }

// The world-state key frame at the current time is written again, when there is one.
void RecaptureKeyFrame(KeyFrameManager* keys) {
    // The pair (-1, -1) stands for no key frame at this time. An edit made between key frames
    // therefore creates no new one; it only renews a key frame that is already there.
    if (keys && keys->GetKeyFrameTime(1) != std::make_pair(-1, -1)) keys->StoreWorldStateKeyFrame();
}

bool CapturingKeyFrames(KeyFrameManager* keys) {
    // Without a manager there is no capture, so drawing goes on as usual.
    return keys && keys->GetIsCapturing();
}

// The hands of the other users of a room (or of the recorded user while a narration plays or
// is paused, in slot 0), with the tool names the shared state holds for them.
void CollectRemoteHands(const MultiplayerClient* client, const NarrationPlayer* narration,
                        const StateSync::WorldState* state, std::vector<RemoteHand>& hands) {
    // Cleared before the guards, so that an early return leaves an empty list and not the hands of
    // the last call.
    hands.clear();
    if (!client || !state) return;
    // A missing narration player is treated as an idle one.
    const int replay = narration ? narration->GetState() : NarrationPlayer::Idle;
    const bool replaying = replay == NarrationPlayer::Playing || replay == NarrationPlayer::Paused;
    const int connection = client->GetState();
    // Connected and Paused both count as being in a room. A replay goes on without a connection,
    // but the client object must still exist, because it is asked for slots and user id below.
    if (connection != MultiplayerClient::Connected && connection != MultiplayerClient::Paused && !replaying) return;
    std::vector<std::string> names[2];  // left, right
    // Both lists are read once, before the loop over the slots. Index 0 holds the left hand's
    // names and index 1 the right hand's, which is why the inner loop can use right as the index.
    state->GetSections().Read(StateSync::Section::ToolNamesFirst, names[0]);
    state->GetSections().Read(StateSync::Section::ToolNamesSecond, names[1]);
    const uint32_t slots = client->GetClientSlots();
    for (int slot = 0; slot < int(StateSync::Global::k_slotCount); ++slot) {
        // Slot 0 is drawn during a replay whatever the mask says. Otherwise the user's own slot is
        // left out and the slot's bit must be set: with user id 1 and mask 0b0111, slots 0 and 2
        // are drawn. The shift needs k_slotCount to stay at 32 or below.
        const bool drawn = (slot == 0 && replaying) || (slot != client->GetUserId() && (slots & (1u << slot)));
        if (!drawn) continue;
        for (int right = 0; right < 2; ++right) {
            const std::vector<std::string>& list = names[right];
            // The list may be shorter than the number of slots, so its size is tested before it is
            // indexed. An empty name means that no tool is known for this hand, and the hand is
            // left out.
            if (size_t(slot) >= list.size() || list[size_t(slot)].empty()) continue;
            RemoteHand hand;
            hand.slot = slot;
            hand.right = right == 1;
            // One pose is 16 floats of 4 bytes, 64 bytes, so slot 3 lies 3 * 64 = 192 bytes after
            // the start of its hand's block.
            hand.pose = state->Read<glm::mat4>((right ? StateSync::Global::k_secondHandTransform
                                                      : StateSync::Global::k_firstHandTransform) + 64 * uint32_t(slot));
            hand.tool = list[size_t(slot)];
            hands.push_back(std::move(hand));
        }
    }
}

// The counted points become a mask in the region of interest: the shown box (kept when it is
// locked with a selection), else the whole volume.
void CreateRoiWithPoints(VoxelProject& project) {
    ROIManager* roi = project.GetROIManager();
    CountingPointManager* points = project.GetCountingPointManager();
    // Both managers are needed; without one of them neither the region nor the histogram is
    // touched.
    if (!roi || !points) return;
    if (roi->GetShowRoi()) {
        // The box is kept only when it is locked and a region with id 1 or higher is selected.
        // Locked with id 3 skips this block; locked with id 0, or unlocked with id 3, goes through
        // it.
        if (!roi->GetLocked() || roi->GetSelectedRoiID() < 1) {
            // The corners are copied before SelectRoiByID changes the selection, so the box set
            // again below is the one that was shown.
            const glm::vec3 low = roi->GetMin();
            const glm::vec3 high = roi->GetMax();
            roi->SelectRoiByID(0);
            roi->SetRoiBB(low, high, true);
            roi->SaveRoiMeta(false);
        }
    } else if (const ITransformation* transformation = project.GetTransformation()) {
        // With no box shown, the region grows to the volume's bounding box. Without a
        // transformation it stays as it is and the steps below still run.
        const aabbf box = transformation->GetBoundingBox();
        roi->SelectRoiByID(0);
        roi->SetRoiBB(box.min, box.max, true);
        roi->SaveRoiMeta(false);
    }
    // Reached from all the cases above. The region is locked and both menus are marked dirty, then
    // the mask is made from the points, and the histogram comes last so that it is computed with
    // the new mask in place.
    roi->SetLocked(true);
    roi->SetAreMenusDirty({true, true});
    points->CreateMaskRasterWithPoints();
    project.CreateHistogram();
}

// The pointers copied here are fixed for these closures: one that is null now stays null until the
// services are made again, which is what ToolServiceSet::Fill does.
CountingToolServices MakeCountingToolServices(const SessionObjects& objects) {
    auto* const keyFrames = objects.keyFrames;
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const userGeometrySync = objects.userGeometrySync;
    auto* const hud = objects.hud;
    auto* const confetti = objects.confetti;
    auto* const vrSelector = objects.vrSelector;
    const OpenProjects* const projects = objects.projects;
    CountingToolServices s;
    // Null tells the tool that there is no project to count in; asking at call time moves the tool
    // to another project's points as soon as it becomes current.
    s.points = [projects]() -> CountingPointManager* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetCountingPointManager() : nullptr;
    };
    s.proofreader = [projects]() -> CountProofreader* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetCountProofreader() : nullptr;
    };
    s.projectScale = [projects] { return CurrentScale(*projects); };
    s.projectToScene = [projects](const glm::vec3& point) { return CurrentProjectToWorld(*projects, point); };
    s.geometry = geometryRenderer;
    UserGeometrySync* sync = userGeometrySync;
    s.lines = sync;
    // Left unset without shared geometry, so the tool has to test it before calling; inside the
    // closure sync needs no test.
    if (sync) s.sharePoints = [sync] { sync->EndPoints(); };
    // Called after an edit so that a key frame at the current time takes up the change; at other
    // times nothing is stored.
    s.recaptureKeyFrame = [keyFrames] { RecaptureKeyFrame(keyFrames); };
    s.capturingKeyFrames = [keyFrames] { return CapturingKeyFrames(keyFrames); };
    s.notify = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowNotification(text, milliseconds);
    };
    s.notifyPersistent = [hud](const std::string& text) {
        if (hud) hud->ShowPersistentNotification(text);
    };
    s.warn = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowWarning(text, milliseconds);
    };
    s.celebrate = [confetti] {
        if (confetti) confetti->LaunchBorderBursts();
    };
    s.channelCount = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        // Falls back to 1 channel, whereas the wrist menu's channel count falls back to 0.
        return project ? project->GetChannelCount() : 1;
    };
    // As `qvistor auto-count` runs it: a tiled convolution over "autoCountChn" in the background.
    s.runTiled = [projects] {
        if (VoxelProject* project = projects->GetCurrentProject()) project->TiledConvolution(true);
    };
    s.createRoiWithPoints = [projects] {
        // The project is tested here because CreateRoiWithPoints takes a reference.
        if (VoxelProject* project = projects->GetCurrentProject()) CreateRoiWithPoints(*project);
    };
    s.vrOffTimer = [vrSelector](float seconds) {
        if (VRSelector* selector = vrSelector) selector->SetVrOffTimer(seconds);
    };
    return s;
}

// The measurements and cut planes are taken from the current project, and so is the mapping to the
// scene, which keeps points and planes in one project's coordinates.
MeasuringToolServices MakeMeasuringToolServices(const SessionObjects& objects) {
    auto* const keyFrames = objects.keyFrames;
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const userGeometrySync = objects.userGeometrySync;
    auto* const labelTextures = objects.labelTextures;
    const OpenProjects* const projects = objects.projects;
    MeasuringToolServices s;
    s.measurements = [projects]() -> MeasuringToolManager* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetMeasuringToolManager() : nullptr;
    };
    s.cutPlanes = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        // Without a project the list is empty, so callers can loop over it without a test.
        return project ? project->GetOctreeDriver().GetCutPlaneList() : std::vector<glm::vec4>();
    };
    s.projectToScene = [projects](const glm::vec3& point) { return CurrentProjectToWorld(*projects, point); };
    s.geometry = geometryRenderer;
    UserGeometrySync* sync = userGeometrySync;
    s.lines = sync;
    if (sync) s.sharePoints = [sync] { sync->EndPoints(); };
    s.capturingKeyFrames = [keyFrames] { return CapturingKeyFrames(keyFrames); };
    s.previewLabel = [labelTextures](const std::string& text, KZ::TexturePtr reuse) -> KZ::TexturePtr {
        LabelTextureFactory* factory = labelTextures;
        // Without a factory the tool keeps the texture it passed in.
        if (!factory) return reuse;
        const int font = KZ::TextEngine::GetInstance().GetFontIndex("ScaleBar");
        // The old texture is moved into the call, so the caller must go on with the returned
        // pointer. The label is fixed at 49 x 15.
        return factory->RenderInto(std::move(reuse), text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), font,
                                   {49, 15}, false);
    };
    return s;
}

DrawingToolServices MakeDrawingToolServices(const SessionObjects& objects) {
    auto* const drawings = objects.drawings;
    auto* const multiplayerClient = objects.multiplayerClient;
    auto* const narrationPlayer = objects.narrationPlayer;
    auto* const geometryRenderer = objects.geometryRenderer;
    const OpenProjects* const projects = objects.projects;
    DrawingToolServices s;
    s.drawings = [drawings] { return drawings; };
    // Fills the placement in one go: the matrices and the scale come from the same transformation,
    // and on false none of the fields has been written.
    s.placement = [projects](DrawingPlacement& placement) {
        VoxelProject* project = projects->GetCurrentProject();
        const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
        if (!transformation) return false;
        placement.model = transformation->GetModelMatrix();
        placement.offsetModel = transformation->GetOffsetModelMatrix();
        placement.inverseModel = transformation->GetInverseModelMatrix();
        placement.scale = transformation->GetScale();
        return true;
    };
    s.sendNode = [drawings](const DrawingNode& node) {
        if (drawings) drawings->SendNode(node);
    };
    // Tells whether strokes have an audience: a connected client or a running recording. A paused
    // client does not count here, although CollectRemoteHands accepts that state.
    s.shared = [multiplayerClient, narrationPlayer] {
        const MultiplayerClient* client = multiplayerClient;
        const NarrationPlayer* narration = narrationPlayer;
        return (client && client->GetState() == MultiplayerClient::Connected) ||
               (narration && narration->GetState() == NarrationPlayer::Recording);
    };
    s.geometry = geometryRenderer;
    return s;
}

// Decorations can exist in two projects at once, the current one and the one bound to it, so there
// is a lookup for either.
DecoratorToolServices MakeDecoratorToolServices(const SessionObjects& objects) {
    auto* const keyFrames = objects.keyFrames;
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const userGeometrySync = objects.userGeometrySync;
    const OpenProjects* const projects = objects.projects;
    DecoratorToolServices s;
    s.decorations = [projects]() -> DecoratorToolManager* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetDecoratorToolManager() : nullptr;
    };
    s.boundDecorations = [projects]() -> DecoratorToolManager* {
        VoxelProject* current = projects->GetCurrentProject();
        VoxelProject* attached = projects->GetAttachedProject();
        // Null unless a second, different project is attached and bound. If the attached project
        // is itself current, decorations already returns its manager, and returning it here as
        // well would name the same one twice.
        if (!attached || attached == current || !projects->HasBoundProject()) return nullptr;
        return attached->GetDecoratorToolManager();
    };
    s.projectScale = [projects] { return CurrentScale(*projects); };
    s.projectToScene = [projects](const glm::vec3& point) { return CurrentProjectToWorld(*projects, point); };
    s.geometry = geometryRenderer;
    s.lines = userGeometrySync;
    s.recaptureKeyFrame = [keyFrames] { RecaptureKeyFrame(keyFrames); };
    return s;
}

LabelToolServices MakeLabelToolServices(const SessionObjects& objects) {
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const userGeometrySync = objects.userGeometrySync;
    const OpenProjects* const projects = objects.projects;
    ConfigSettings* const settings = objects.settings;
    LabelToolServices s;
    s.labels = [projects]() -> LabelManager* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetLabelManager() : nullptr;
    };
    // Hands out the whole transformation where the counting and decorator tools get a scale and a
    // mapped point, so the null case is left to the tool.
    s.transformation = [projects] { return CurrentTransformation(*projects); };
    s.geometry = geometryRenderer;
    s.lines = userGeometrySync;
    // The settings are used without a test, so they must be set in the SessionObjects that Fill
    // receives.
    s.saveConfig = [settings] { settings->SaveConfig(); };
    return s;
}

// The teleport and the swipe gestures: the user's place, the headset, the room's floor and
// chairs, mirror mode and the tutorial.
LocomotionServices MakeLocomotionServices(const SessionObjects& objects) {
    auto* const virtualDisplay = objects.virtualDisplay;
    auto* const worldTransform = objects.worldTransform;
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const tutorial = objects.tutorial;
    auto* const vrSelector = objects.vrSelector;
    auto* const worldState = objects.worldState;
    auto* const room = objects.room;
    const OpenProjects* const projects = objects.projects;
    LocomotionServices s;
    s.world = worldTransform;
    s.geometry = geometryRenderer;
    s.tutorial = tutorial;
    // A missing selector reads as no headset.
    s.headsetActive = [vrSelector] {
        const VRSelector* selector = vrSelector;
        return selector && selector->ShouldUseVirtualDisplay();
    };
    s.vrState = [vrSelector] {
        const VRSelector* selector = vrSelector;
        return selector ? selector->GetCurrentState() : 0;
    };
    // Asks the shared world state, so the mode may be one that was set elsewhere in the session.
    s.mirrorMode = [worldState] {
        const StateSync::WorldState* state = worldState;
        return state && state->GetIsMirrorModeEnabled();
    };
    s.tableMode = [room] {
        return room && room->GetTableMode();
    };
    s.chairs = [room](std::vector<glm::mat4>& chairs) {
        // Cleared first: without a room the caller gets an empty list and not the chairs from an
        // earlier call.
        chairs.clear();
        if (room) chairs = room->GetChairTransforms();
    };
    s.walkingArea = [room](glm::vec3& min, glm::vec3& max) {
        // Without a room min and max are not written, so the caller should set them beforehand.
        if (room) {
            min = room->GetMinWalkingArea();
            max = room->GetMaxWalkingArea();
        }
    };
    s.highlightChair = [room](const glm::mat4& chair) {
        if (room) room->SetHighlightedChair(true, chair);
    };
    // Stores the chosen chair in the room and, in mirror mode, moves the projects before it as
    // well. Without a room there is no chair to select and the projects stay where they are.
    s.selectChair = [projects, room, worldState](const glm::mat4& chair) {
        if (!room) return;
        room->SetSelectedChairTransform(chair);
        // In mirror mode the open projects turn to face the chosen chair.
        const StateSync::WorldState* state = worldState;
        // The selection above is already stored at this point; leaving here just skips the moving
        // of the projects.
        if (!state || !state->GetIsMirrorModeEnabled()) return;
        if (BaseProject* project = projects->GetProject())
            if (ITransformation* transformation = project->GetTransformation()) room->MoveTransformToFrontOfChair(*transformation);
        // The attached project is moved by its own transformation, whether or not it is bound to
        // the open one.
        if (VoxelProject* attached = projects->GetAttachedProject())
            if (ITransformation* transformation = attached->GetTransformation()) room->MoveTransformToFrontOfChair(*transformation);
    };
    s.radialOpen = [virtualDisplay](bool right) {
        const VirtualDisplay* display = virtualDisplay;
        // View 5 is the right hand's radial menu and view 4 the left hand's, the same numbers that
        // the region tool hides.
        return display && display->IsViewVisible(right ? 5 : 4);
    };
    return s;
}

// The current project and, when it is bound to it, the attached one: edits apply to both.
void ForBoundProjects(const OpenProjects& projects, const std::function<void(VoxelProject&, bool first)>& edit) {
    // The edits run at once, inside this call, so callers may pass closures that capture their own
    // locals by reference.
    VoxelProject* current = projects.GetCurrentProject();
    if (!current) return;
    // The current project comes first and is marked with true, so an edit can treat the second
    // project differently, as setCut and setSlab do.
    edit(*current, true);
    VoxelProject* attached = projects.GetAttachedProject();
    // The test against current keeps an edit from running twice on one project, which would, for
    // instance, make nextPlane step two planes on.
    if (attached && attached != current && projects.HasBoundProject()) edit(*attached, false);
}

CutPlaneToolServices MakeCutPlaneToolServices(const SessionObjects& objects) {
    ConfigSettings* const settings = objects.settings;
    auto* const keyFrames = objects.keyFrames;
    auto* const eventManager = objects.eventManager;
    auto* const multiplayerClient = objects.multiplayerClient;
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const userGeometrySync = objects.userGeometrySync;
    const OpenProjects* const projects = objects.projects;
    CutPlaneToolServices s;
    // A local helper that is copied into projectFrame and projectBox, so both measure against the
    // same project.
    auto transformation = [projects]() -> const ITransformation* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetTransformation() : nullptr;
    };
    s.projectFrame = [transformation](glm::mat4& toProject) {
        const ITransformation* t = transformation();
        if (!t) return false;
        // The inverse model matrix takes world points to project space; on false the caller's
        // matrix is untouched.
        toProject = t->GetInverseModelMatrix();
        return true;
    };
    s.projectBox = [transformation](glm::vec3& low, glm::vec3& high, glm::mat4& model) {
        const ITransformation* t = transformation();
        if (!t) return false;
        // The box is in the project's own coordinates, so the model matrix goes with it to place
        // it in the world.
        const aabbf box = t->GetBoundingBox();
        low = box.min;
        high = box.max;
        model = t->GetModelMatrix();
        return true;
    };
    // The attached project takes the plane in its own coordinates: the same world plane.
    s.setCut = [projects](const glm::vec4& plane) {
        VoxelProject* current = projects->GetCurrentProject();
        // Found before the loop over the projects, because the plane is given in the current
        // project's coordinates and the second project has to be mapped from there.
        const ITransformation* from = current ? current->GetTransformation() : nullptr;
        ForBoundProjects(*projects, [&](VoxelProject& project, bool first) {
            const ITransformation* to = project.GetTransformation();
            glm::vec4 mapped = plane;
            // A plane multiplied from the left maps opposite to points, so the matrix runs from
            // the target project to the source. With the source unmoved and the target shifted by
            // 1 along x, the plane (1, 0, 0, -5) becomes (1, 0, 0, -5 + 1) = (1, 0, 0, -4): x = 4
            // there is x = 5 in the world.
            if (!first && from && to) mapped = plane * (from->GetInverseModelMatrix() * to->GetModelMatrix());
            project.SetCutPlaneObject(mapped, true);
        });
    };
    s.setSlab = [projects](const glm::vec4& a, const glm::vec4& b) {
        // The planes go to both projects as they are; the flag tells SetSlab whether it is dealing
        // with the current project.
        ForBoundProjects(*projects, [&](VoxelProject& project, bool first) { project.SetSlab(a, b, first); });
    };
    s.nextPlane = [projects] {
        ForBoundProjects(*projects, [](VoxelProject& project, bool) { project.NextCutplaneObject(); });
    };
    s.resetPlanes = [projects] {
        // The planes are reset and the on-screen configuration flag is cleared in both projects,
        // so that bound projects do not end up in different states.
        ForBoundProjects(*projects, [](VoxelProject& project, bool) {
            project.ResetCutPlaneObject();
            project.SetHasOnScreenCutPlaneConfig(false);
        });
    };
    s.planes = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        // Returns a list of its own type in both branches; without a project it is empty.
        return project ? project->GetOctreeDriver().GetCutPlaneList() : std::vector<glm::vec4>();
    };
    s.planeIndex = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetOctreeDriver().GetCutplaneIndex() : 0;
    };
    s.selectPlane = [projects](int index) {
        if (VoxelProject* project = projects->GetCurrentProject()) project->GetOctreeDriver().SelectCutplaneIndex(index);
    };
    s.removePlane = [projects](int index) {
        VoxelProject* project = projects->GetCurrentProject();
        if (!project) return;
        // The colour list is reordered with the same index as the plane list, to keep colours and
        // planes in step. A project without a colour manager still loses the plane.
        if (CutPlaneManager* colours = project->GetCutPlaneManager()) colours->MoveColorToBack(index);
        project->GetOctreeDriver().RemoveCutplane(index);
    };
    s.planeColor = [projects](int index) {
        VoxelProject* project = projects->GetCurrentProject();
        CutPlaneManager* colours = project ? project->GetCutPlaneManager() : nullptr;
        // Without a manager the plane is white, 255 in all four channels.
        return colours ? colours->GetColor(index) : glm::vec4(255.0f);
    };
    s.sharePlanes = [multiplayerClient](const std::vector<glm::vec4>& planes) {
        MultiplayerClient* client = multiplayerClient;
        if (!client) return;
        // The client gets a copy of its own, so the tool's const list cannot be changed by the
        // call.
        std::vector<glm::vec4> copy = planes;
        client->UpdateCutplanes(copy);
    };
    s.savePlanes = [projects, settings] {
        // In demo mode the planes can be edited but are not written out. The setting is read at
        // each call, so switching it takes effect at once.
        if (settings->GetBoolVariable("demoMode")) return;
        ForBoundProjects(*projects, [](VoxelProject& project, bool) {
            project.SaveCutPlanes();
            project.SaveCutPlanesColorList();
        });
    };
    s.recaptureKeyFrame = [keyFrames] { RecaptureKeyFrame(keyFrames); };
    s.capturingKeyFrames = [keyFrames] { return CapturingKeyFrames(keyFrames); };
    s.flagMenus = [projects](bool right, bool left) {
        VoxelProject* project = projects->GetCurrentProject();
        CutPlaneManager* manager = project ? project->GetCutPlaneManager() : nullptr;
        if (!manager) return;
        std::pair<bool, bool> flags = manager->GetRefreshFlags();
        // Old flags are combined with the new ones, so a refresh that one hand has not yet taken
        // is not lost: (true, false) with right = false and left = true becomes (true, true).
        flags.first = flags.first || right;
        flags.second = flags.second || left;
        manager->SetRefreshFlags(flags);
    };
    // Reads and clears one hand's flag in a single call, the counterpart of flagMenus, so a menu
    // refreshes once for a request.
    s.takeMenuFlag = [projects](bool right) {
        VoxelProject* project = projects->GetCurrentProject();
        CutPlaneManager* manager = project ? project->GetCutPlaneManager() : nullptr;
        if (!manager) return false;
        std::pair<bool, bool> flags = manager->GetRefreshFlags();
        // A reference into the local pair, so clearing it below changes that pair; the
        // SetRefreshFlags call then writes both back. From (true, true), a call for the right hand
        // returns true and leaves (false, true).
        bool& mine = right ? flags.first : flags.second;
        const bool was = mine;
        mine = false;
        manager->SetRefreshFlags(flags);
        return was;
    };
    s.orthogonalPatches = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        // Without a project the patches read as off.
        return project && project->GetOctreeDriver().GetIsOrthogonalPatchesEnabled();
    };
    s.setOrthogonalPatches = [projects](bool on) {
        if (VoxelProject* project = projects->GetCurrentProject()) project->GetOctreeDriver().EnableOrthogonalPatches(on);
    };
    s.headSlabOn = [projects](bool right) {
        VoxelProject* project = projects->GetCurrentProject();
        const HeadSlabManager* slab = project ? project->GetSlabManager() : nullptr;
        // There is one slab with one hand, so this is true for at most one of the two hands.
        return slab && slab->GetIsEnabled() && slab->GetIsRightHand() == right;
    };
    s.setHeadSlab = [projects](bool on, bool right) {
        VoxelProject* project = projects->GetCurrentProject();
        // Enabling and hand are set together, so switching the slab on for the other hand moves it
        // there; switching it off records the hand as well.
        if (HeadSlabManager* slab = project ? project->GetSlabManager() : nullptr) {
            slab->SetIsEnabled(on);
            slab->SetIsRightHand(right);
        }
    };
    s.events = [eventManager] { return eventManager; };
    s.geometry = geometryRenderer;
    s.lines = userGeometrySync;
    return s;
}

// The region tool edits the current project's region and masks; its meshes and prompt are the
// session's.
RoiToolServices MakeRoiToolServices(const SessionObjects& objects) {
    auto* const eventManager = objects.eventManager;
    auto* const virtualDisplay = objects.virtualDisplay;
    auto* const toolchainManager = objects.toolchainManager;
    auto* const multiplayerClient = objects.multiplayerClient;
    auto* const confirmationPrompt = objects.confirmationPrompt;
    auto* const menuStateMachine = objects.menuStateMachine;
    auto* const hud = objects.hud;
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const userGeometrySync = objects.userGeometrySync;
    const OpenProjects* const projects = objects.projects;
    RoiToolServices s;
    s.roi = [projects]() -> ROIManager* {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetROIManager() : nullptr;
    };
    s.project = [projects] { return projects->GetCurrentProject(); };
    s.boundProject = [projects]() -> VoxelProject* {
        // The attached project is handed out only while it is bound; hasAttachedProject below
        // answers without regard to the binding.
        return projects->HasBoundProject() ? projects->GetAttachedProject() : nullptr;
    };
    s.hasAttachedProject = [projects] { return projects->GetAttachedProject() != nullptr; };
    // Lets one hand's region tool reach the region logic of the tool in either hand. Null when
    // that hand has no tool, or when its tool has no such component.
    s.handLogic = [toolchainManager](bool right) -> RoiToolLogic* {
        ToolchainManager* tools = toolchainManager;
        const ToolchainPtr& tool = tools ? tools->GetTool(right) : nullptr;
        return tool ? tool->GetComponent<RoiToolLogic>() : nullptr;
    };
    s.multiplayerActive = [multiplayerClient] {
        MultiplayerClient* client = multiplayerClient;
        // Wraps the client's own test, so that having no client simply means not active.
        return client && client->IsActiveState();
    };
    s.shareStroke = [multiplayerClient](const MaskStroke& stroke) {
        MultiplayerClient* client = multiplayerClient;
        if (!client) return;
        // The stroke is copied into the shared format: the centre in the first three values and
        // the radius in the fourth.
        StateSync::MaskStroke shared;
        shared.values[0] = stroke.centre.x;
        shared.values[1] = stroke.centre.y;
        shared.values[2] = stroke.centre.z;
        shared.values[3] = stroke.radius;
        shared.operation = stroke.flags;
        // Written column after column, as glm stores a matrix: column 2, row 1 goes to index 2 * 4
        // + 1 = 9. The reader has to use the same order, or the brush arrives rotated the other
        // way.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) shared.brush[c * 4 + r] = stroke.cubeRotation[c][r];
        client->UpdateRoiMask(shared);
    };
    s.shareMaskVisibility = [multiplayerClient](int visibility) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateShowHideMasks(visibility);
    };
    s.shareRoi = [multiplayerClient](const glm::vec3& low, const glm::vec3& high, bool locked, bool overlap) {
        MultiplayerClient* client = multiplayerClient;
        // Sent only in an active session; the test is made here, so the tool may call this after
        // an edit without asking first.
        if (client && client->IsActiveState()) client->UpdateROI({low, high}, locked, overlap);
    };
    s.askSurfaces = [confirmationPrompt](std::function<void()> save, std::function<void()> discard) {
        ConfirmationPrompt* prompt = confirmationPrompt;
        // Without a prompt the question cannot be asked, and neither save nor discard runs.
        if (!prompt) return;
        prompt->SetOption1Text("Save Surfaces");
        // The prompt is hidden before the choice runs, so anything that save puts on the prompt
        // afterwards stays visible. The closure owns a copy of save, since it runs long after
        // askSurfaces has returned.
        prompt->SetOption1Callback([prompt, save] {
            prompt->Hide();
            save();
        });
        prompt->SetOption2Text("Discard Surfaces");
        prompt->SetOption2Callback([prompt, discard] {
            prompt->Hide();
            discard();
        });
        // Shown last, once both options have their text and callback, so an answer cannot meet a
        // callback from an earlier question.
        prompt->Show(false);
    };
    s.hideRadialViews = [virtualDisplay] {
        if (VirtualDisplay* display = virtualDisplay) {
            // Hides both hands' radial views, 5 for the right and 4 for the left.
            display->SetViewVisible(5, false);
            display->SetViewVisible(4, false);
        }
    };
    s.meshTasksRunning = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
        // Work that is queued but not yet started counts as running too; testing IsBusy alone
        // would miss the gap before it starts.
        return meshes && (meshes->IsBusy() || meshes->HasPendingWork());
    };
    s.saveSurfaces = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
        // Needs both the manager, which does the work, and a mesh set to work on. The task is
        // queued, so saving is not finished when this returns; meshTasksRunning tells whether work
        // is left.
        if (meshes && project->GetMeshSetPtr()) meshes->QueueMeshSetTask(project->GetMeshSetPtr());
    };
    s.discardSurfaces = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        // Acts on the mesh set directly and at once, where saveSurfaces goes through the manager's
        // queue.
        if (project && project->GetMeshSetPtr()) project->GetMeshSetPtr()->DiscardNewMeshes();
    };
    s.refreshToolList = [menuStateMachine] {
        if (MenuStateMachine* menus = menuStateMachine) menus->RequestToolListRefresh(true);
    };
    s.notify = [hud](const std::string& text) {
        if (hud) hud->ShowNotification(text, 3000);
    };
    // The task manager is a process-wide singleton, so its address can be given out without
    // capturing a session object.
    s.tasks = [] { return &TaskManager::GetInstance(); };
    s.events = [eventManager] { return eventManager; };
    s.geometry = geometryRenderer;
    s.lines = userGeometrySync;
    return s;
}

// The tools that edit the open project's traces, onion series, skeleton, crosshair and plots.
ProjectToolServices MakeProjectToolServices(const SessionObjects& objects) {
    auto* const keyFrames = objects.keyFrames;
    auto* const eventManager = objects.eventManager;
    auto* const worldTransform = objects.worldTransform;
    auto* const geometryRenderer = objects.geometryRenderer;
    auto* const userGeometrySync = objects.userGeometrySync;
    auto* const hud = objects.hud;
    auto* const labelTextures = objects.labelTextures;
    auto* const camera = objects.camera;
    const OpenProjects* const projects = objects.projects;
    ProjectToolServices s;
    s.project = [projects] { return OpenProject(*projects); };
    s.boundProject = [projects]() -> VoxelProject* {
        VoxelProject* attached = projects->GetAttachedProject();
        // Compares with the open project, because project above returns the open one; the pair
        // therefore never names the same project twice.
        return attached && projects->HasBoundProject() && attached != OpenProject(*projects) ? attached : nullptr;
    };
    s.geometry = geometryRenderer;
    UserGeometrySync* sync = userGeometrySync;
    s.lines = sync;
    // With shared geometry both functions are set, without it neither is, so the tools must test
    // them before the call.
    if (sync) {
        s.sharePoints = [sync] { sync->EndPoints(); };
        s.shareSpheres = [sync] { sync->EndSpheres(); };
    }
    s.capturingKeyFrames = [keyFrames] { return CapturingKeyFrames(keyFrames); };
    s.warn = [hud](const std::string& text, int milliseconds) {
        if (hud) hud->ShowWarning(text, milliseconds);
    };
    s.events = [eventManager] { return eventManager; };
    s.drawDisplay = [labelTextures](std::shared_ptr<KZ::Texture> reuse, const std::vector<DisplayText>& lines, glm::ivec2 size) {
        LabelTextureFactory* factory = labelTextures;
        // Without a factory the result is null and the texture passed in is let go, unlike
        // previewLabel in the measuring tool, which gives the old one back.
        return factory ? DrawDisplayLines(*factory, std::move(reuse), lines, size) : nullptr;
    };
    // Takes the project as an argument, so the caller decides whether the jump follows the
    // skeleton of the open or of the bound project.
    s.teleportToNextNode = [camera, worldTransform](VoxelProject& project) {
        SWCManager* skeleton = project.GetSWCManager();
        ITransformation* transformation = project.GetTransformation();
        const KZ::VRWorldTransform* world = worldTransform;
        // The skeleton, the transformation and the camera must all be there for a jump. The world
        // transform is optional: without it the centre is taken as the origin.
        if (skeleton && transformation && camera)
            skeleton->TeleportToNextNode(*transformation, *camera, world ? world->GetTransformedCenter() : glm::vec3(0.0f));
    };
    return s;
}

}  // namespace

// Works apart from ToolServiceSet: it takes Core itself, so the label factory can be resolved when
// a panel is first asked for and not when the services are made.
TutorialServices MakeTutorialServices(Core& core) {
    const SessionObjects objects = core.Objects();
    TutorialServices s;
    s.world = objects.worldTransform;
    s.geometry = objects.geometryRenderer;
    s.panel = [labelTextures = core.HandLater(&SessionObjects::labelTextures)](const std::string& text) -> std::shared_ptr<KZ::Texture> {
        LabelTextureFactory* factory = labelTextures;
        if (!factory) return nullptr;
        return factory->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.4f, 0.4f, 0.4f, 0.1f), 3, glm::ivec2(900, 300), true);
    };
    return s;
}

// The structs exist from the start but hold nothing until Fill has run. That way their shared
// pointers can be handed out early, while the session objects are still being made.
ToolServiceSet::ToolServiceSet()
    : counting(std::make_shared<CountingToolServices>()),
      measuring(std::make_shared<MeasuringToolServices>()),
      drawing(std::make_shared<DrawingToolServices>()),
      decorator(std::make_shared<DecoratorToolServices>()),
      label(std::make_shared<LabelToolServices>()),
      cutPlane(std::make_shared<CutPlaneToolServices>()),
      roi(std::make_shared<RoiToolServices>()),
      project(std::make_shared<ProjectToolServices>()),
      locomotion(std::make_shared<LocomotionServices>()) {}

// Assigns through the pointers and does not replace them, so a tool that already holds a share
// sees the new services. After session objects change, a further call brings the captured pointers
// up to date; putting new structs in the set would leave such tools with the old ones.
void ToolServiceSet::Fill(const SessionObjects& objects) {
    *counting = MakeCountingToolServices(objects);
    *measuring = MakeMeasuringToolServices(objects);
    *drawing = MakeDrawingToolServices(objects);
    *decorator = MakeDecoratorToolServices(objects);
    *label = MakeLabelToolServices(objects);
    *cutPlane = MakeCutPlaneToolServices(objects);
    *roi = MakeRoiToolServices(objects);
    *project = MakeProjectToolServices(objects);
    *locomotion = MakeLocomotionServices(objects);
}

ToolchainServices MakeToolchainServices(Core& core) {
    // The tools keep the structs (the set's shares) as long as they live.
    ToolServiceSet set;
    // Must come before the call below: the set is local and gone after the return, so nobody could
    // fill it later.
    set.Fill(core.Objects());
    return MakeToolchainServices(core, set);
}

// Takes shares from a set that the caller keeps, so the caller can run Fill again later and reach
// the registered tools. The set may still be unfilled here, since the structs are passed on and
// not read in this function.
ToolchainServices MakeToolchainServices(Core& core, const ToolServiceSet& set) {
    const SessionObjects objects = core.Objects();
    KZ::EventManager* const eventManager = HandedIn(core, objects.eventManager, "event manager");
    KZ::IMaterialFactory* const materialFactory = HandedIn(core, objects.materialFactory, "material factory");
    const OpenProjects* const projects = objects.projects;
    VirtualDisplay* const virtualDisplay = HandedIn(core, objects.virtualDisplay, "virtual display");
    Wristwatch* const wristwatch = HandedIn(core, objects.wristwatch, "wristwatch");
    ToolchainServices s;
    s.display = objects.virtualDisplay;
    s.menus = objects.menuStateMachine;
    s.objects = objects.objectScene;
    s.world = objects.worldTransform;
    s.geometry = objects.geometryRenderer;
    // Made after the tools: handed later, in Core's completion step.
    s.tablet = [tablet = core.HandLater(&SessionObjects::tablet)] { return tablet; };
    // The tools' component classes, registered here for the session (not while the library loads).
    auto registry = std::make_shared<ComponentRegistry>();
    // Runs first, so the registrations below add to a registry that already has its general
    // components.
    registry->RegisterAll();
    RegisterSharingTools(*registry, core);
    RegisterCountingTool(*registry, set.counting);
    RegisterCutPlaneTool(*registry, set.cutPlane);
    RegisterTransformationTool(*registry, core);
    RegisterMediaTools(*registry, core);
    RegisterRoiTool(*registry, set.roi);
    RegisterMeasuringTool(*registry, set.measuring);
    RegisterDrawingTool(*registry, set.drawing);
    RegisterDecoratorTool(*registry, set.decorator);
    RegisterLabelTool(*registry, set.label);
    // The five registrations from here on share one ProjectToolServices struct, so a change to its
    // closures affects the point tracer, onion tracker, coordinate, proofread and multivariate
    // tools alike.
    RegisterPointTracerTool(*registry, set.project);
    RegisterOnionTrackerTool(*registry, set.project);
    RegisterCoordinateTool(*registry, set.project);
    RegisterProofreadTool(*registry, set.project);
    RegisterMultivariateTool(*registry, set.project);
    RegisterMeshCorrectorTool(*registry, MakeMeshCorrectorToolServices(core));
    RegisterSWCToolForCore(*registry, core);
    RegisterProbeTools(*registry, core);
    RegisterMeshTools(*registry, core);
    // Done after the last registration, because the move leaves the local pointer null.
    s.registry = std::move(registry);
    ConfigSettings* const settings = objects.settings;
    // Read from the settings at each call, so the mode can change while the tools live.
    s.demoMode = [settings] { return settings->GetBoolVariable("demoMode"); };
    s.context.world = objects.worldTransform;
    s.context.settings = settings;
    // Tools place annotations in the current project's own coordinates.
    s.context.worldToProject = [projects](const glm::vec3& scene, glm::vec3& project) {
        VoxelProject* current = projects->GetCurrentProject();
        const ITransformation* transformation = current ? current->GetTransformation() : nullptr;
        if (!transformation) return false;
        project = transformation->WorldToLocal(scene);
        return true;
    };
    // Made as a local closure because both the tool context and the controller labels use it.
    // Without a VR backend it returns without writing, so kind and model keep the caller's values.
    auto headset = [vrSelector = core.HandLater(&SessionObjects::vrSelector)](bool right, int& kind, std::string& model) {
        const VRSelector* selector = vrSelector;
        // Held as a shared pointer for the length of the call, so the backend stays alive between
        // the two questions put to it.
        const std::shared_ptr<KZ::VR::IVRBackend> vr = selector ? selector->GetVR() : nullptr;
        if (!vr) return;
        kind = vr->GetHeadsetKind();
        model = vr->GetControllerModel(right);
    };
    s.context.headset = headset;
    s.context.materials = [materialFactory] { return materialFactory; };
    s.context.worldToProject = [projects](const glm::vec3& scene, glm::vec3& project) {
        VoxelProject* current = projects->GetCurrentProject();
        ITransformation* transformation = current ? current->GetTransformation() : nullptr;
        if (!transformation) return false;
        project = transformation->WorldToProject(scene);
        return true;
    };
    // These four pass the open projects through unchanged, so null is possible and left to the
    // tools to test.
    s.context.currentProject = [projects] { return projects->GetCurrentProject(); };
    s.context.attachedProject = [projects] { return projects->GetAttachedProject(); };
    s.context.previousProject = [projects] { return projects->GetPreviousProject(); };
    s.context.hasBoundProject = [projects] { return projects->HasBoundProject(); };
    // The hands go to the other users while a session is active.
    s.reportHandPoses = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](const glm::mat4& left, const glm::mat4& right) {
        MultiplayerClient* client = multiplayerClient;
        // Outside an active session the poses are dropped, so this can be called in each frame.
        if (client && client->IsActiveState()) client->UpdateHandleTransforms(left, right);
    };
    s.remoteHands = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient), narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer), worldState = core.HandLater(&SessionObjects::worldState)](std::vector<RemoteHand>& hands) {
        // The three handles are turned into pointers as arguments; CollectRemoteHands does the
        // null tests and clears the list.
        CollectRemoteHands(multiplayerClient, narrationPlayer, worldState, hands);
    };
    // Tells the toolchain that the user's own tool names are not in the shared state, so that they
    // can be reported again.
    s.roomLacksToolNames = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient), worldState = core.HandLater(&SessionObjects::worldState)] {
        const MultiplayerClient* client = multiplayerClient;
        const StateSync::WorldState* state = worldState;
        // With no active session or no slot yet (a negative id) nothing can be missing. The id is
        // tested before the cast below, since -1 as size_t would become a huge index.
        if (!client || !state || !client->IsActiveState() || client->GetUserId() < 0) return false;
        const size_t slot = size_t(client->GetUserId());
        for (const int section : {StateSync::Section::ToolNamesFirst, StateSync::Section::ToolNamesSecond}) {
            std::vector<std::string> names;
            state->GetSections().Read(section, names);
            // One missing name is enough: a user in slot 2 gets true if either list has just 2
            // entries, or holds an empty third one.
            if (slot >= names.size() || names[slot].empty()) return true;
        }
        return false;
    };
    ControllerLabelServices& labels = s.labels;
    labels.geometry = objects.geometryRenderer;
    labels.world = objects.worldTransform;
    labels.headset = headset;
    labels.show = [settings, keyFrames = core.HandLater(&SessionObjects::keyFrames)] {
        KeyFrameManager* keys = keyFrames;
        // Labels are left out while key frames are captured, even with the setting on.
        return settings->GetBoolVariable("showButtonLabels") && !(keys && keys->GetIsCapturing());
    };
    labels.hideTeleport = [settings, screenSaver = core.HandLater(&SessionObjects::screenSaver)] {
        const ScreenSaver* saver = screenSaver;
        // One reason is enough to hide the teleport label: exhibit mode, demo mode, or teleporting
        // switched off in the settings.
        return (saver && saver->GetIsExhibitMode()) || settings->GetBoolVariable("demoMode") ||
               !settings->GetBoolVariable("enableTeleport");
    };
    labels.radialVisible = [virtualDisplay](bool right) {
        const VirtualDisplay* display = virtualDisplay;
        return display && display->IsViewVisible(right ? 5 : 4);
    };
    labels.radialTransform = [virtualDisplay](bool right) {
        const VirtualDisplay* display = virtualDisplay;
        // The identity matrix keeps the result usable without a display; radialVisible is false in
        // that case.
        return display ? display->GetRadialTransform(right) : glm::mat4(1.0f);
    };
    labels.measure = [](const std::string& text, const glm::vec4& colour) {
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        // The engine wants whole-number channels, so fractions are cut off, 254.9 becoming 254.
        // The font must be the one that labels.texture draws with, or the measured size will not
        // fit the text.
        return engine.MeasureText(text, KZ::TextEngine::Colour{static_cast<int32_t>(colour.r), static_cast<int32_t>(colour.g), static_cast<int32_t>(colour.b), static_cast<int32_t>(colour.a)}, engine.GetFontIndex("ControllerLabel"));
    };
    labels.texture = [labelTextures = core.HandLater(&SessionObjects::labelTextures)](const std::string& text, const glm::vec4& font, const glm::vec4& background,
                             const std::array<int32_t, 2>& size) -> std::shared_ptr<KZ::Texture> {
        LabelTextureFactory* factory = labelTextures;
        // Null means that the label cannot be made yet; the handle is resolved again on the next
        // call.
        if (!factory) return nullptr;
        const int32_t style = KZ::TextEngine::GetInstance().GetFontIndex("ControllerLabel");
        return factory->GetLabelTexture(text, font, background, style, glm::ivec2(size[0], size[1]), true);
    };
    labels.buttonTexture = [labelTextures = core.HandLater(&SessionObjects::labelTextures)](const std::string& text, const glm::vec4& background,
                                   const std::array<int32_t, 2>& size) -> std::shared_ptr<KZ::Texture> {
        LabelTextureFactory* factory = labelTextures;
        if (!factory) return nullptr;
        // Button texts are white and the caller chooses the background only, where labels.texture
        // takes both colours.
        return factory->GetLabelTexture(text, glm::vec4(255.0f), background, 1, glm::ivec2(size[0], size[1]), true);
    };
    s.context.geometry = objects.geometryRenderer;
    s.context.lines = objects.userGeometrySync;
    s.pointer.drawLaser = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] {
        KeyFrameManager* keys = keyFrames;
        // The laser is hidden during key frame capture, as the button labels are.
        return !(keys && keys->GetIsCapturing());
    };
    s.pointer.laserColour = [] {
        // Fetched at each call, so a changed accent colour shows without a new setup. A channel of
        // 0.5 gives 127.5, cut to 127, and the clamp keeps values above 1 from passing 255.
        const glm::vec4 accent = KZ::GUILoader::GetInstance().GetColorVariable("Accent");
        // Each channel scaled to 0-255 and truncated.
        return glm::ivec3(glm::clamp(glm::vec3(accent), 0.0f, 1.0f) * 255.0f);
    };
    s.pointer.scroll = [eventManager](const KZ::BasicEvents::OnScrollEvent& event, uint8_t mask) {
        if (KZ::EventManager* events = eventManager) events->SendEvent(event, mask);
    };
    // Asks for the open project of either kind, so it can be true while the voxel project lookups
    // return null.
    s.projectOpen = [projects] { return projects->GetProject() != nullptr; };
    s.context.locomotion = set.locomotion;
    // Goes through the base type of the open project, unlike the counting tool's own points
    // service, which asks the current project.
    s.countingPoints = [projects]() -> CountingPointManager* {
        BaseProject* project = projects->GetProject();
        return project ? project->GetCountingPointManager() : nullptr;
    };
    s.countProofreader = [projects]() -> CountProofreader* {
        BaseProject* project = projects->GetProject();
        return project ? project->GetCountProofreader() : nullptr;
    };
    s.proofreadingFinished = [hudObject = core.HandLater(&SessionObjects::hud), confettiObject = core.HandLater(&SessionObjects::confetti)] {
        // The message and the confetti are independent, so one still appears when the other object
        // is missing.
        if (HUD* hud = hudObject) hud->ShowNotification("Finished! Use menu to save.", 3000);
        if (ConfettiManager* confetti = confettiObject) confetti->LaunchBorderBursts();
    };
    s.shareRadialMenus = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient), narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] {
        const MultiplayerClient* client = multiplayerClient;
        const NarrationPlayer* narration = narrationPlayer;
        // Menu states are worth sending with an active session or while a narration records; a
        // narration that plays or is paused does not count.
        return (client && client->IsActiveState()) || (narration && narration->GetState() == NarrationPlayer::Recording);
    };
    s.reportRadialMenu = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](bool rightHand, bool open, uint8_t section) {
        MultiplayerClient* client = multiplayerClient;
        if (!client) return;
        // A hand has two shared values, the open state and the selected section, and both are sent
        // on closing too, so the section stays known.
        if (rightHand) {
            client->UpdateAreRightRadialMenusOpen(open);
            client->UpdateRightRadialSelection(section);
        } else {
            client->UpdateAreLeftRadialMenusOpen(open);
            client->UpdateLeftRadialSelection(section);
        }
    };
    s.attachToWrist = [wristwatch, flipMenu = core.HandLater(&SessionObjects::flipMenu)](const glm::mat4& wrist) {
        Wristwatch* watch = wristwatch;
        if (!watch) return;
        // The watch is attached first, because the flip menu is then placed by the transform that
        // this call has just updated.
        watch->AttachToWrist(wrist);
        // The flip menu opens above the watch.
        if (FlipMenu* flip = flipMenu) flip->SetWristTransform(watch->GetTransform());
    };
    // The other users of a room see which tool each hand holds (the room's lists are left,
    // then right).
    s.reportToolNames = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)](const std::string& right, const std::string& left) {
        // The names arrive as right, left and are passed on as left, right. Both are strings, so a
        // mix-up here would compile and show the tools in the wrong hands.
        if (MultiplayerClient* client = multiplayerClient) client->UpdateToolNames(left, right);
    };
    return s;
}

// The channel questions go to the open project, while the slider and intensity calls go to the
// current project's render, which may belong to the attached project.
WristMenuServices MakeWristMenuServices(Core& core) {
    const SessionObjects objects = core.Objects();
    const OpenProjects* const projects = objects.projects;
    // Made with Core's project seams, before every service, and destroyed after every object.
    IntensityToggleListener* const toggle = &core.GetIntensityToggleListener();
    WristMenuServices s;
    s.channelCount = [projects] {
        VoxelProject* open = OpenProject(*projects);
        // With 0 channels the menu has no rows to show; the colour below falls back to white.
        return open ? open->GetChannelCount() : 0;
    };
    s.channelColor = [projects](int channel) {
        VoxelProject* open = OpenProject(*projects);
        return open ? open->GetColorForChannel(channel) : glm::vec3(1.0f);
    };
    s.hasAttachedProject = [projects] { return projects->GetAttachedProject() != nullptr; };
    s.saveSliderValue = [projects](int channel) {
        RenderSchemesRender* render = CurrentRender(*projects);
        if (render) render->SaveSliderValue(channel);
        // The result tells the menu whether there was a render to act on; the next three closures
        // follow the same rule.
        return render != nullptr;
    };
    s.toggleIntensity = [toggle, projects](int channel, bool on) {
        RenderSchemesRender* render = CurrentRender(*projects);
        // The listener is passed by reference with the change; the closure keeps its address, so
        // it must outlive these services.
        if (render) render->ToggleIntensityByChannel(channel, on, *toggle);
        return render != nullptr;
    };
    s.setSliderValue = [projects](int channel, float value) {
        RenderSchemesRender* render = CurrentRender(*projects);
        if (render) render->SetSliderValue(channel, value);
        return render != nullptr;
    };
    s.sliderValue = [projects](int channel, float& value) {
        RenderSchemesRender* render = CurrentRender(*projects);
        // The value is written only when a render exists, so on false the menu keeps the number it
        // had.
        if (render) value = render->GetSliderValues()[channel];
        return render != nullptr;
    };
    // The manager's pointer is taken here once, not through a handle, so it has to exist when the
    // wrist menu services are made for this to have an effect.
    s.rerecordKeyFrame = [keyFrames = objects.keyFrames] { RecaptureKeyFrame(keyFrames); };
    s.selectProject = [projects](int selection) {
        VoxelProject* open = OpenProject(*projects);
        VoxelProject* attached = projects->GetAttachedProject();
        // Choosing makes sense with two projects only; with one of them missing nothing changes.
        if (!open || !attached) return;
        // Both masks are reset before the choice is looked at, so this happens for each selection.
        open->DilateMasks(false);
        attached->DilateMasks(false);
        // Selection 1 takes the attached project and other values take the open one; 2 is then
        // handled apart, without using chosen and other.
        VoxelProject* chosen = selection == 1 ? attached : open;
        VoxelProject* other = selection == 1 ? open : attached;
        // Makes the open project current, as selection 0 does, but fades both bounding boxes and
        // leaves the attached project's mesh-only movement as it is.
        if (selection == 2) {
            open->SetIsCurrent(true);
            attached->SetIsCurrent(false);
            open->CreateHistogram();
            open->CalculateColoc();
            open->FadeBoundingBox();
            attached->FadeBoundingBox();
            return;
        }
        // The other project gives up its current state before the chosen one takes it, so the two
        // are not both marked in between.
        other->SetIsCurrent(false);
        other->SetMoveMeshOnly(false);
        chosen->SetIsCurrent(true);
        // Histogram and colocalisation are computed after the switch, so they are made for a
        // project that is already current.
        chosen->CreateHistogram();
        chosen->CalculateColoc();
        chosen->FadeBoundingBox();
        other->StopFadingBoundingBox();
    };
    return s;
}
