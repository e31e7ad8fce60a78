/*
 * Assembles the services of the multiplayer, camera and drone director tools and registers the
 * three in one call. Pointers passed through HandedIn are read once while a struct is built; those
 * from HandLater and HandCell are turned into pointers inside the closures, at call time. That
 * lets the tools be registered before such an object exists, and it is why the closures test for
 * null and answer with a neutral value. Textures and colours come from process-wide singletons and
 * need no session object.
 */
#include "application/services/tools/coresharingtools.h"

#include "audio/audioscene.h"
#include "cards/cardmanager.h"
#include "voxels/raster.h"
#include "application/frame/hud.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztexture/kztexture.h"
#include "menustates/vrselector.h"
#include "scene/previews/previewpictures.h"
#include "roommanager/roommanager.h"
#include "toolchain/components/cameratool/cameratoollogic.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/usergeometrysync.h"
#include "panels/teleprompter.h"
#include "dronecamera/dronecamera.h"
#include "virtualdisplay/virtualdisplay.h"
#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "application/core/corehandedin.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "menustates/menustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "podium/podium.h"
#include "podium/preview.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"

namespace {

MultiplayerToolServices MakeMultiplayerToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    KZ::EventManager* const eventManager = HandedIn(core, objects.eventManager, "event manager");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, objects.worldTransform, "world transform");
    MultiplayerToolServices s;
    // Returns the client itself for calls that change it. The state, ownSlot and slots closures
    // below wrap the same client with a fallback, for callers that just need a value.
    s.client = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] { return multiplayerClient; };
    s.worldState = [worldState = core.HandLater(&SessionObjects::worldState)] { return worldState; };
    s.state = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetState() : 0;
    };
    s.ownSlot = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        // -1 is no valid slot number, so without a client no slot is taken for the user's own.
        return client ? client->GetUserId() : -1;
    };
    s.slots = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] {
        const MultiplayerClient* client = multiplayerClient;
        // The slots form a bit mask, one bit for a slot; 0u means that nobody is there.
        return client ? client->GetClientSlots() : 0u;
    };
    s.confetti = [confetti = core.HandLater(&SessionObjects::confetti)] { return confetti; };
    s.prompt = [confirmationPrompt = core.HandLater(&SessionObjects::confirmationPrompt)] { return confirmationPrompt; };
    s.world = [worldTransform] { return worldTransform; };
    s.slideIndex = [supplementalFiles = core.HandLater(&SessionObjects::supplementalFiles)] {
        const SupplementalFileManager* files = supplementalFiles;
        return files ? files->GetSlideIndex() : 0;
    };
    s.slides = [supplementalLibrary = objects.supplementalLibrary] {
        const SupplementalLibrary* library = supplementalLibrary;
        // Both branches must have the same type, so the fallback is an empty PathList and callers
        // can loop over it without a test.
        return library ? library->GetActiveFilesList() : SupplementalLibrary::PathList();
    };
    // Two sources are used: the podium through its handle, and the session's live objects by
    // address. Taking the address keeps the preview current, where a copy made here would hold the
    // one from registration time.
    s.stepSlide = [podiumObject = core.HandLater(&SessionObjects::podium), session = &core.Live()](bool forward) {
        // Mode 1 shows the slides, the session's current preview.
        if (Podium* podium = podiumObject; podium && podium->GetMode() != 1) podium->SetMode(1);
        // Read after SetMode, so that a preview changed by the switch is the one that is stepped.
        // Without a preview nothing moves, though the podium's mode has already been set.
        if (Preview* preview = session->preview) forward ? preview->Next() : preview->Previous();
    };
    s.launchSession = [supplementalFiles = core.HandLater(&SessionObjects::supplementalFiles)](const std::filesystem::path& path) {
        if (SupplementalFileManager* files = supplementalFiles) files->LaunchQVC(path);
    };
    s.narrationRecording = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] {
        const NarrationPlayer* narration = narrationPlayer;
        // True only in the Recording state; playing or paused narration gives false.
        return narration && narration->GetState() == NarrationPlayer::Recording;
    };
    s.userGain = [audioScene = core.HandLater(&SessionObjects::audioScene)](int slot) {
        const AudioScene* audio = audioScene;
        // A gain of 1 leaves the volume as it is, which suits a session without an audio scene.
        return audio ? audio->GetUserGain(slot) : 1.0f;
    };
    s.setUserGain = [audioScene = core.HandLater(&SessionObjects::audioScene)](int slot, float gain) {
        if (AudioScene* audio = audioScene) audio->SetUserGain(slot, gain);
    };
    s.menuButton = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)] {
        if (MenuStateMachine* menus = menuStateMachine) menus->OnMenuButton();
    };
    // The return type is fixed to uint8_t because the branches would otherwise give int, the
    // common type of a small menu id and the literal 0.
    s.menuId = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)]() -> uint8_t {
        const MenuStateMachine* menus = menuStateMachine;
        // Two things can be missing, the state machine and a current state; both end in id 0.
        const MenuState* top = menus ? menus->GetCurrentState() : nullptr;
        return top ? top->GetMenuId() : 0;
    };
    s.events = [eventManager] { return eventManager; };
    s.texture = [](const std::string& name) { return KZ::TextureManager::GetInstance().GetTexture(name, true); };
    return s;
}

// Builds the services for taking a picture and keeping it as a card. createCard and saveCard are
// separate steps, so the tool can fill in the record between them.
CameraToolServices MakeCameraToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    CardManager* const cardManager = HandedIn(core, objects.cards, "card manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, objects.geometryRenderer, "geometry renderer");
    const OpenProjects* const projects = objects.projects;
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, objects.worldTransform, "world transform");
    CameraToolServices s;
    s.prompt = [confirmationPrompt = core.HandLater(&SessionObjects::confirmationPrompt)] { return confirmationPrompt; };
    // The return type adds const, so the tool can read the world transform through this service
    // but not change it.
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.capture = [capture = core.HandLater(&SessionObjects::capture)] { return capture; };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.client = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] { return multiplayerClient; };
    s.vrActive = [vrSelector = core.HandLater(&SessionObjects::vrSelector)] {
        const VRSelector* selector = vrSelector;
        return selector && selector->ShouldUseVirtualDisplay();
    };
    // Tests the current project, not the open one that GetProject returns.
    s.projectOpen = [projects] { return projects->GetCurrentProject() != nullptr; };
    s.createCard = [cardManager] {
        CardManager* cards = cardManager;
        // Without a card manager the tool gets a default-made record, which it can fill in as
        // usual; saveCard then drops it.
        return cards ? cards->CreateCard() : CardRecord();
    };
    s.saveCard = [cardManager](CardRecord card, Raster picture) {
        // Card and picture arrive by value and are moved on, so a caller that moves its own
        // picture in avoids copying the pixels.
        if (CardManager* cards = cardManager) cards->SaveCard(std::move(card), std::move(picture));
    };
    s.showOnDisplay = [roomObject = core.HandCell(&SessionObjects::room)](const Raster& picture) {
        if (RoomManager* room = roomObject) room->DisplayRaster(picture, false);
    };
    s.notify = [hudObject = core.HandLater(&SessionObjects::hud)](const std::string& text, int milliseconds) {
        if (HUD* hud = hudObject) hud->ShowNotification(text, milliseconds);
    };
    // The caller picks the second GetTexture argument here; in the other two tools' texture
    // services it is fixed to true.
    s.texture = [](const std::string& name, bool srgb) { return KZ::TextureManager::GetInstance().GetTexture(name, srgb); };
    s.upload = [](const Raster& picture) -> std::shared_ptr<KZ::Texture> {
        std::shared_ptr<KZ::Texture> texture = KZ::Texture::Create();
        // Creation is tested first, since Upload needs a texture to write to. If either step fails
        // the result is null and the new texture is released, so a half-made texture never reaches
        // the tool.
        return texture && PreviewPictures::Upload(*texture, picture) ? texture : nullptr;
    };
    s.accent = [] { return KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid"); };
    return s;
}

// Serves the tool that places the drone camera: what it moves, what it draws and shares, and the
// tests that tell it when a hand is busy with a menu.
DroneDirectorServices MakeDroneDirectorServices(Core& core) {
    const SessionObjects objects = core.Objects();
    KZ::EventManager* const eventManager = HandedIn(core, objects.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, objects.geometryRenderer, "geometry renderer");
    UserGeometrySync* const geometrySync = HandedIn(core, objects.userGeometrySync, "shared geometry");
    VirtualDisplay* const virtualDisplay = HandedIn(core, objects.virtualDisplay, "virtual display");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, objects.worldTransform, "world transform");
    DroneDirectorServices s;
    s.drone = [droneCamera = core.HandLater(&SessionObjects::droneCamera)] { return droneCamera; };
    s.teleprompter = [teleprompter = core.HandLater(&SessionObjects::teleprompter)] { return teleprompter; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.client = [multiplayerClient = core.HandLater(&SessionObjects::multiplayerClient)] { return multiplayerClient; };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    // Always set, unlike a service that exists only with shared geometry: the null test sits
    // inside the closure, so callers need not test the function itself.
    s.shareCylinders = [geometrySync] {
        if (UserGeometrySync* sync = geometrySync) sync->EndCylinders();
    };
    s.keyFramesCapturing = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] {
        KeyFrameManager* keys = keyFrames;
        // No key frame manager counts as not capturing.
        return keys && keys->GetIsCapturing();
    };
    s.radialVisible = [virtualDisplay](bool right) {
        const VirtualDisplay* display = virtualDisplay;
        // The right hand's radial menu is view 5 and the left hand's is view 4;
        // radialVisible(false) therefore asks for view 4.
        return display && display->IsViewVisible(right ? 5 : 4);
    };
    s.pointsAtOpenMenu = [virtualDisplay, menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)](const KZ::VR::IControllerPtr& controller) {
        const MenuStateMachine* menus = menuStateMachine;
        VirtualDisplay* display = virtualDisplay;
        // The order matters: both pointers are tested before use, and the ray is intersected only
        // when a menu is open. A distance of 0 or less counts as a miss.
        return menus && display && menus->IsMenuOpen() && display->GetIntersection(controller).distance > 0.0f;
    };
    s.events = [eventManager] { return eventManager; };
    s.texture = [](const std::string& name) { return KZ::TextureManager::GetInstance().GetTexture(name, true); };
    return s;
}

}  // namespace

void RegisterSharingTools(ComponentRegistry& registry, Core& core) {
    // Each struct is built right before its tool is registered, and all three draw on the same
    // Core, so the tools see the same session objects.
    RegisterMultiplayerTool(registry, MakeMultiplayerToolServices(core));
    RegisterCameraTool(registry, MakeCameraToolServices(core));
    RegisterDroneDirectorTool(registry, MakeDroneDirectorServices(core));
}
