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
    const SessionObjects& live = core.Live();
    KZ::EventManager* const eventManager = HandedIn(core, live.eventManager, "event manager");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, live.worldTransform, "world transform");
    MultiplayerToolServices s;
    s.client = [&live] { return live.multiplayerClient; };
    s.worldState = [&live] { return live.worldState; };
    s.state = [&live] {
        const MultiplayerClient* client = live.multiplayerClient;
        return client ? client->GetState() : 0;
    };
    s.ownSlot = [&live] {
        const MultiplayerClient* client = live.multiplayerClient;
        return client ? client->GetUserId() : -1;
    };
    s.slots = [&live] {
        const MultiplayerClient* client = live.multiplayerClient;
        return client ? client->GetClientSlots() : 0u;
    };
    s.confetti = [&live] { return live.confetti; };
    s.prompt = [&live] { return live.confirmationPrompt; };
    s.world = [worldTransform] { return worldTransform; };
    s.slideIndex = [&live] {
        const SupplementalFileManager* files = live.supplementalFiles;
        return files ? files->GetSlideIndex() : 0;
    };
    s.slides = [&live] {
        const SupplementalLibrary* library = live.supplementalLibrary;
        return library ? library->GetActiveFilesList() : SupplementalLibrary::PathList();
    };
    s.stepSlide = [&live](bool forward) {
        // Mode 1 shows the slides, the session's current preview.
        if (Podium* podium = live.podium; podium && podium->GetMode() != 1) podium->SetMode(1);
        if (Preview* preview = live.preview) forward ? preview->Next() : preview->Previous();
    };
    s.launchSession = [&live](const std::filesystem::path& path) {
        if (SupplementalFileManager* files = live.supplementalFiles) files->LaunchQVC(path);
    };
    s.narrationRecording = [&live] {
        const NarrationPlayer* narration = live.narrationPlayer;
        return narration && narration->GetState() == NarrationPlayer::Recording;
    };
    s.userGain = [&live](int slot) {
        const AudioScene* audio = live.audioScene;
        return audio ? audio->GetUserGain(slot) : 1.0f;
    };
    s.setUserGain = [&live](int slot, float gain) {
        if (AudioScene* audio = live.audioScene) audio->SetUserGain(slot, gain);
    };
    s.menuButton = [&live] {
        if (MenuStateMachine* menus = live.menuStateMachine) menus->OnMenuButton();
    };
    s.menuId = [&live]() -> uint8_t {
        const MenuStateMachine* menus = live.menuStateMachine;
        const MenuState* top = menus ? menus->GetCurrentState() : nullptr;
        return top ? top->GetMenuId() : 0;
    };
    s.events = [eventManager] { return eventManager; };
    s.texture = [](const std::string& name) { return KZ::TextureManager::GetInstance().GetTexture(name, true); };
    return s;
}

CameraToolServices MakeCameraToolServices(Core& core) {
    const SessionObjects& live = core.Live();
    CardManager* const cardManager = HandedIn(core, live.cards, "card manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, live.geometryRenderer, "geometry renderer");
    const OpenProjects* const projects = live.projects;
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, live.worldTransform, "world transform");
    CameraToolServices s;
    s.prompt = [&live] { return live.confirmationPrompt; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.capture = [&live] { return live.capture; };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.client = [&live] { return live.multiplayerClient; };
    s.vrActive = [&live] {
        const VRSelector* selector = live.vrSelector;
        return selector && selector->ShouldUseVirtualDisplay();
    };
    s.projectOpen = [projects] { return projects->GetCurrentProject() != nullptr; };
    s.createCard = [cardManager] {
        CardManager* cards = cardManager;
        return cards ? cards->CreateCard() : CardRecord();
    };
    s.saveCard = [cardManager](CardRecord card, Raster picture) {
        if (CardManager* cards = cardManager) cards->SaveCard(std::move(card), std::move(picture));
    };
    s.showOnDisplay = [&live](const Raster& picture) {
        if (RoomManager* room = live.room) room->DisplayRaster(picture, false);
    };
    s.notify = [&live](const std::string& text, int milliseconds) {
        if (HUD* hud = live.hud) hud->ShowNotification(text, milliseconds);
    };
    s.texture = [](const std::string& name, bool srgb) { return KZ::TextureManager::GetInstance().GetTexture(name, srgb); };
    s.upload = [](const Raster& picture) -> std::shared_ptr<KZ::Texture> {
        std::shared_ptr<KZ::Texture> texture = KZ::Texture::Create();
        return texture && PreviewPictures::Upload(*texture, picture) ? texture : nullptr;
    };
    s.accent = [] { return KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid"); };
    return s;
}

DroneDirectorServices MakeDroneDirectorServices(Core& core) {
    const SessionObjects& live = core.Live();
    KZ::EventManager* const eventManager = HandedIn(core, live.eventManager, "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, live.geometryRenderer, "geometry renderer");
    UserGeometrySync* const geometrySync = HandedIn(core, live.userGeometrySync, "shared geometry");
    VirtualDisplay* const virtualDisplay = HandedIn(core, live.virtualDisplay, "virtual display");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, live.worldTransform, "world transform");
    DroneDirectorServices s;
    s.drone = [&live] { return live.droneCamera; };
    s.teleprompter = [&live] { return live.teleprompter; };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.client = [&live] { return live.multiplayerClient; };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.shareCylinders = [geometrySync] {
        if (UserGeometrySync* sync = geometrySync) sync->EndCylinders();
    };
    s.keyFramesCapturing = [&live] {
        KeyFrameManager* keys = live.keyFrames;
        return keys && keys->GetIsCapturing();
    };
    s.radialVisible = [virtualDisplay](bool right) {
        const VirtualDisplay* display = virtualDisplay;
        return display && display->IsViewVisible(right ? 5 : 4);
    };
    s.pointsAtOpenMenu = [&live, virtualDisplay](const KZ::VR::IControllerPtr& controller) {
        const MenuStateMachine* menus = live.menuStateMachine;
        VirtualDisplay* display = virtualDisplay;
        return menus && display && menus->IsMenuOpen() && display->GetIntersection(controller).distance > 0.0f;
    };
    s.events = [eventManager] { return eventManager; };
    s.texture = [](const std::string& name) { return KZ::TextureManager::GetInstance().GetTexture(name, true); };
    return s;
}

}  // namespace

void RegisterSharingTools(ComponentRegistry& registry, Core& core) {
    RegisterMultiplayerTool(registry, MakeMultiplayerToolServices(core));
    RegisterCameraTool(registry, MakeCameraToolServices(core));
    RegisterDroneDirectorTool(registry, MakeDroneDirectorServices(core));
}
