#include "application/services/tools/coresharingtools.h"

#include "audio/audioscene.h"
#include "cards/cardmanager.h"
#include "voxels/raster.h"
#include "application/frame/hud.h"
#include "kzframework/kzgui/kzguiloader.h"
#include "kzframework/kztexture/kztexture.h"
#include "menustates/vrselector.h"
#include "presentations/previews/previewpictures.h"
#include "roommanager/roommanager.h"
#include "toolchain/components/cameratool/cameratoollogic.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/usergeometrysync.h"
#include "panels/teleprompter.h"
#include "dronecamera/dronecamera.h"
#include "virtualdisplay/virtualdisplay.h"
#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "datalibraries/supplemental/supplementallibrary.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "kzframework/kztexture/kztexturemanager.h"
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
    KZ::EventManager* const eventManager = HandedIn(core, core.GetEventManager(), "event manager");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, core.GetVRWorldTransform(), "world transform");
    MultiplayerToolServices s;
    s.client = [&core] { return core.GetMultiplayerClient(); };
    s.worldState = [&core] { return core.GetWorldState(); };
    s.state = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        return client ? client->GetState() : 0;
    };
    s.ownSlot = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        return client ? client->GetUserId() : -1;
    };
    s.slots = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        return client ? client->GetClientSlots() : 0u;
    };
    s.confetti = [&core] { return core.GetConfettiManager(); };
    s.prompt = [&core] { return core.GetConfirmationPrompt(); };
    s.world = [worldTransform] { return worldTransform; };
    s.slideIndex = [&core] {
        const SupplementalFileManager* files = core.GetSupplementalFileManager();
        return files ? files->GetSlideIndex() : 0;
    };
    s.slides = [&core] {
        const SupplementalLibrary* library = core.GetSupplementalLibrary();
        return library ? library->GetActiveFilesList() : SupplementalLibrary::PathList();
    };
    s.stepSlide = [&core](bool forward) {
        // Mode 1 shows the slides, the session's current preview.
        if (Podium* podium = core.GetPodium(); podium && podium->GetMode() != 1) podium->SetMode(1);
        if (Preview* preview = core.GetPreview()) forward ? preview->Next() : preview->Previous();
    };
    s.launchSession = [&core](const std::filesystem::path& path) {
        if (SupplementalFileManager* files = core.GetSupplementalFileManager()) files->LaunchQVC(path);
    };
    s.narrationRecording = [&core] {
        const NarrationPlayer* narration = core.GetNarrationPlayer();
        return narration && narration->GetState() == NarrationPlayer::Recording;
    };
    s.userGain = [&core](int slot) {
        const AudioScene* audio = core.GetAudioScene();
        return audio ? audio->GetUserGain(slot) : 1.0f;
    };
    s.setUserGain = [&core](int slot, float gain) {
        if (AudioScene* audio = core.GetAudioScene()) audio->SetUserGain(slot, gain);
    };
    s.menuButton = [&core] {
        if (MenuStateMachine* menus = core.GetMenuStateMachine()) menus->OnMenuButton();
    };
    s.menuId = [&core]() -> uint8_t {
        const MenuStateMachine* menus = core.GetMenuStateMachine();
        const MenuState* top = menus ? menus->GetCurrentState() : nullptr;
        return top ? top->GetMenuId() : 0;
    };
    s.events = [eventManager] { return eventManager; };
    s.texture = [](const std::string& name) { return KZ::TextureManager::GetInstance().GetTexture(name, true); };
    return s;
}

CameraToolServices MakeCameraToolServices(Core& core) {
    CardManager* const cardManager = HandedIn(core, core.GetCardManager(), "card manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, core.GetGeometryRenderer(), "geometry renderer");
    const OpenProjects* const projects = &core.GetOpenProjects();
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, core.GetVRWorldTransform(), "world transform");
    CameraToolServices s;
    s.prompt = [&core] { return core.GetConfirmationPrompt(); };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.capture = [&core] { return core.GetCaptureManager(); };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.client = [&core] { return core.GetMultiplayerClient(); };
    s.vrActive = [&core] {
        const VRSelector* selector = core.GetVRSelector();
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
    s.showOnDisplay = [&core](const Raster& picture) {
        if (RoomManager* room = core.GetRoom()) room->DisplayRaster(picture, false);
    };
    s.notify = [&core](const std::string& text, int milliseconds) {
        if (HUD* hud = core.GetHUD()) hud->ShowNotification(text, milliseconds);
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
    KZ::EventManager* const eventManager = HandedIn(core, core.GetEventManager(), "event manager");
    GeometryRenderer* const geometryRenderer = HandedIn(core, core.GetGeometryRenderer(), "geometry renderer");
    UserGeometrySync* const geometrySync = HandedIn(core, core.GetUserGeometrySync(), "shared geometry");
    VirtualDisplay* const virtualDisplay = HandedIn(core, core.GetVirtualDisplay(), "virtual display");
    KZ::VRWorldTransform* const worldTransform = HandedIn(core, core.GetVRWorldTransform(), "world transform");
    DroneDirectorServices s;
    s.drone = [&core] { return core.GetDroneCamera(); };
    s.teleprompter = [&core] { return core.GetTeleprompter(); };
    s.world = [worldTransform]() -> const KZ::VRWorldTransform* { return worldTransform; };
    s.client = [&core] { return core.GetMultiplayerClient(); };
    s.geometry = [geometryRenderer] { return geometryRenderer; };
    s.shareCylinders = [geometrySync] {
        if (UserGeometrySync* sync = geometrySync) sync->EndCylinders();
    };
    s.keyFramesCapturing = [&core] {
        KeyFrameManager* keys = core.GetKeyFrameManager();
        return keys && keys->GetIsCapturing();
    };
    s.radialVisible = [virtualDisplay](bool right) {
        const VirtualDisplay* display = virtualDisplay;
        return display && display->IsViewVisible(right ? 5 : 4);
    };
    s.pointsAtOpenMenu = [&core, virtualDisplay](const KZ::VR::IControllerPtr& controller) {
        const MenuStateMachine* menus = core.GetMenuStateMachine();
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
