/*
 * Builds the services of the flip menu and the tablet, and updates, draws and places the session's
 * hand-held panels. Both panels draw through the same PanelScene, while their callbacks reach the
 * projects, the multiplayer client and the room. Whiteboard strokes go out through the client and
 * come back as bytes in the world state's file. UpdatePanels and DrawPanels run over whichever
 * panels exist, and ShowTablet refreshes the project's figures and sets the tablet's pose.
 */
#include "application/services/menus/corepanelservices.h"

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configsettings.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "regions/roimanager/roimanager.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "voxels/raster.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/vrselector.h"
#include "multiplayer/multiplayerclient.h"
#include "panels/confirmationprompt.h"
#include "podium/podium.h"
#include "projects/voxelproject/voxelproject.h"
#include "roommanager/roommanager.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "wristwatch/wristwatch.h"

namespace {

bool InHeadset(const VRSelector* selector) {
    return selector && selector->ShouldUseVirtualDisplay();
}

}  // namespace

// Copies pointers only, so the objects must outlive the panels that hold the scene.
PanelScene MakePanelScene(Core& core) {
    const SessionObjects objects = core.Objects();
    PanelScene scene;
    scene.objects = objects.objectScene;
    scene.geometry = objects.geometryRenderer;
    scene.spheres = objects.instancedSpheres;
    scene.labels = objects.labelTextures;
    scene.materials = objects.materialFactory;
    scene.world = objects.worldTransform;
    scene.camera = objects.camera;
    return scene;
}

FlipMenu::Services MakeFlipMenuServices(Core& core) {
    const SessionObjects objects = core.Objects();
    FlipMenu::Services s;
    s.scene = MakePanelScene(core);
    s.vrInUse = [vrSelector = objects.vrSelector] { return InHeadset(vrSelector); };
    s.isMuted = [multiplayerClient = objects.multiplayerClient] {
        const MultiplayerClient* client = multiplayerClient;
        return client && client->GetIsMuted();
    };
    s.setMuted = [multiplayerClient = objects.multiplayerClient](bool muted) {
        if (MultiplayerClient* client = multiplayerClient) client->SetIsMuted(muted);
    };
    s.podiumShown = [podiumObject = objects.podium] {
        const Podium* podium = podiumObject;
        return podium && podium->GetIsShown();
    };
    s.setPodiumShown = [podiumObject = objects.podium](bool shown) {
        if (Podium* podium = podiumObject) podium->SetIsShown(shown);
    };
    return s;
}

// Each panel is optional and updated on its own. The prompt alone takes no elapsed time.
void UpdatePanels(const SessionObjects& objects, float seconds) {
    if (Tablet* tablet = objects.tablet) tablet->Update(seconds);
    if (Wristwatch* watch = objects.wristwatch) watch->Update(seconds);
    if (FlipMenu* flip = objects.flipMenu) flip->Update(seconds);
    if (ConfirmationPrompt* prompt = objects.confirmationPrompt) prompt->Update();
}

// The tablet is drawn with or without a headset. The wristwatch and the flip menu come after the
// test and appear only when the virtual display is in use.
void DrawPanels(const SessionObjects& objects, KZ::Model& model, const KZ::Camera& camera) {
    if (Tablet* tablet = objects.tablet) tablet->NonGUIDraw(model);
    const VRSelector* selector = objects.vrSelector;
    if (!selector || !selector->ShouldUseVirtualDisplay()) return;
    if (Wristwatch* watch = objects.wristwatch) watch->NonGUIDraw(model, camera);
    if (FlipMenu* flip = objects.flipMenu) flip->NonGUIDraw(model);
}

Tablet::Services MakeTabletServices(Core& core) {
    const SessionObjects objects = core.Objects();
    MultiplayerClient* const multiplayerClient = HandedIn(core, objects.multiplayerClient, "multiplayer client");
    // Unlike the client, the files and the world state, this is used without a null test, so it
    // must be set and must outlive the tablet.
    const OpenProjects* const projects = objects.projects;
    SupplementalFileManager* const supplementalFiles =
        HandedIn(core, objects.supplementalFiles, "supplemental file manager");
    StateSync::WorldState* const worldState = HandedIn(core, objects.worldState, "world state");
    Tablet::Services s;
    s.scene = MakePanelScene(core);
    s.events = objects.eventManager;
    s.channelCount = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        return project ? project->GetChannelCount() : 0;
    };
    s.colocChannels = [projects] {
        VoxelProject* project = projects->GetCurrentProject();
        const ROIManager* roi = project ? project->GetROIManager() : nullptr;
        // Channels 0 and 1 are the pair shown while no project or region manager can name another.
        return roi ? roi->GetColocChannels() : glm::ivec2(0, 1);
    };
    // Sets the channel in the previous project as well as the current one, so both hold the same
    // pair. Either may be missing.
    s.setColocChannel = [projects](int index, int channel) {
        for (VoxelProject* project : {projects->GetCurrentProject(), projects->GetPreviousProject()})
            if (ROIManager* roi = project ? project->GetROIManager() : nullptr) roi->SetColocChannels(index, channel);
    };
    s.calculateColoc = [projects] {
        if (VoxelProject* project = projects->GetCurrentProject()) project->CalculateColoc();
    };
    s.multiplayerState = [multiplayerClient] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetState() : 0;
    };
    s.sendStroke = [multiplayerClient](const Whiteboard::Stroke& stroke) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateWhiteboardStrokes(stroke);
    };
    s.sendClear = [multiplayerClient](bool clear) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateShouldClearWhiteboard(clear);
    };
    s.sharedClearRequested = [worldState] {
        const StateSync::WorldState* state = worldState;
        return state && state->ReadBool(StateSync::Global::k_shouldClearWhiteboard);
    };
    // On success, data points straight into the world state's file and nothing is copied, so the
    // caller must use the bytes before that memory changes or goes away. On false, both outputs
    // are left as they were.
    s.sharedStrokes = [worldState](const uint8_t*& data, size_t& size) {
        const StateSync::WorldState* state = worldState;
        if (!state) return false;
        const StateSync::SectionTable& sections = state->GetSections();
        uint64_t begin = 0, end = 0;
        const KZ::FileHandle& file = sections.GetFile();
        const auto* bytes = static_cast<const uint8_t*>(file.Valid() ? file.GetPointerConst() : nullptr);
        // An empty or reversed range is refused here, since the unsigned subtraction below would
        // wrap to a huge size. A range from 4096 to 4160 gives 64 bytes starting at offset 4096.
        if (!bytes || !sections.GetRange(StateSync::WhiteboardStrokes, begin, end) || end <= begin) return false;
        data = bytes + begin;
        size = static_cast<size_t>(end - begin);
        return true;
    };
    s.supplementalImageShown = [supplementalFiles] {
        const SupplementalFileManager* files = supplementalFiles;
        return files && !files->GetDisplayImageName().empty();
    };
    s.resetRoomDisplay = [roomObject = core.HandCell(&SessionObjects::room)] {
        if (RoomManager* room = roomObject) room->SetDisplayState(0);
    };
    s.showOnRoomDisplay = [roomObject = core.HandCell(&SessionObjects::room)](const std::vector<uint8_t>& rgba, const glm::ivec2& size) {
        RoomManager* room = roomObject;
        if (!room) return;
        // The room's screen takes its pictures bottom row first.
        const size_t row = static_cast<size_t>(size.x) * 4;
        // The buffer must hold exactly four bytes a pixel, or the copy below would read past its
        // end. A 640 by 480 picture has rows of 2560 bytes and needs 1228800 in all; anything else
        // is ignored.
        if (size.x <= 0 || size.y <= 0 || rgba.size() != row * static_cast<size_t>(size.y)) return;
        Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(size, 1));
        for (int y = 0; y < size.y; ++y)
            std::memcpy(picture.GetScanLinePtr(size.y - 1 - y, 0), rgba.data() + row * static_cast<size_t>(y), row);
        room->ClearFrameBuffer();
        room->DisplayRaster(picture, false);
    };
    // The conversion to integers drops the fraction, so 0.5 becomes 127.
    s.accentColour = [] { return glm::ivec4(KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid") * 255.0f); };
    s.avatarColour = [settings = objects.settings] { return settings->GetIntVariable("avatarColorARGB"); };
    return s;
}

bool IsTabletShown(const Tablet* tablet) { return tablet && tablet->IsShown(); }

// Hiding changes nothing but the shown flag. Showing also recomputes the histogram and
// colocalisation, so the tablet opens with current figures, and places it anew.
void ShowTablet(Tablet* tablet, const OpenProjects& projects, const KZ::Camera* camera, bool shown) {
    if (!tablet) return;
    tablet->SetShown(shown);
    if (!shown) return;
    if (VoxelProject* project = projects.GetCurrentProject()) {
        project->CreateHistogram();
        project->CalculateColoc();
    }
    // In front of the user, tilted towards the eyes.
    const glm::mat4 head = camera ? glm::inverse(camera->GetViewMatrix()) : glm::mat4(1.0f);
    // The inverse of the view matrix is the head's own pose, so the offset is in head space:
    // slightly left, 0.4 down and 0.75 ahead. It is taken once here, and the tablet does not
    // follow the head afterwards.
    glm::mat4 pose = glm::translate(head, glm::vec3(-0.05f, -0.4f, -0.75f));
    // The three turns are 180 degrees about z, 200 about y and 72 about x. Each one acts in the
    // axes left by those before it, so changing their order changes the tilt.
    pose = glm::rotate(pose, 3.1415927f, glm::vec3(0.0f, 0.0f, 1.0f));
    pose = glm::rotate(pose, 3.4906588f, glm::vec3(0.0f, 1.0f, 0.0f));
    pose = glm::rotate(pose, 1.2566371f, glm::vec3(1.0f, 0.0f, 0.0f));
    tablet->SetTransform(pose);
}
