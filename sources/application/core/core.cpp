#include "application/core/core.h"
#include "configsettings/configmanager.h"
#include "debugprofiler/logbuffer.h"
#include "debugprofiler/profiler.h"
#include "application/services/menus/coremenuservices.h"
#include "application/services/media/coreteleprompterservices.h"
#include "application/services/tools/coretoolservices.h"
#include "application/services/menus/corevrselectorservices.h"
#include "application/services/menus/corehudservices.h"
#include "application/services/menus/menuservicesregistry.h"

#include "cards/cardmanager.h"
#include "application/services/media/corecardservices.h"
#include "application/services/rooms/coreavatarservices.h"
#include "application/services/projects/coredrawinghost.h"
#include "application/services/menus/coreintensitytoggle.h"
#include "application/services/media/coreaudioservices.h"
#include "application/services/media/corecaptureservices.h"
#include "application/services/media/corenarrationservices.h"
#include "application/services/host/coreipcservices.h"
#include "application/services/media/corepodiumservices.h"
#include "application/services/media/corepresentationservices.h"
#include "application/services/projects/coreprojectsession.h"
#include "application/services/projects/coresceneservices.h"
#include "application/services/rooms/coreroomservices.h"
#include "application/services/rooms/coresharedroom.h"
#include "datalibraries/narrationlibrary.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "capture/notebookimport/legacynotebookimport.h"
#include "datalibraries/pythonscriptlibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "datalibraries/volumelibrary.h"

#include <atomic>
#include <string_view>

#include "audio/audiorecorder.h"
#include "avatarmanager/avatarmanager.h"
#include "capture/capturemanager.h"
#include "confettimanager/confettimanager.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "storage/conversiondriver/maskoctreerasterextractor.h"
#include "storage/conversiondriver/maskstatscalculator.h"
#include "geometryrenderer/geometryrenderer.h"
#include "application/frame/hud.h"
#include "imagearc/imagearc.h"
#include "imagerender/imagerender.h"
#include "inputmanager/inputmanager.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/introsequence.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "ipc/nnglistener.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "kzframework/kzvrworldtransform.h"
#include "materialmanager/materialfactory.h"
#include "materialmanager/primativemeshrenderer.h"
#include "menustates/menustatemachine.h"
#include "application/services/host/coreddeservices.h"
#include "menustates/vrselector.h"
#include "interactiveobject/interactiveobject.h"
#include "toolchain/toolchainmanager.h"
#include "tutorial/tutorial.h"
#include "virtualdisplay/virtualdisplay.h"
#include "application/frame/monitorlaser.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/serversecretaryrelay.h"
#include "multiplayer/usergeometrysync.h"
#include "narration/narrationplayer.h"
#include "panels/teleprompter.h"
#include "podium/podium.h"
#include "presentations/presentationmanager.h"
#include "roommanager/roommanager.h"
#include "application/frame/roomexportprogress.h"
#include "screensaver/screensaver.h"
#include "sharing/presentationsdatasupplier.h"
#include "sharing/viewdatasupplier.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "statesync/worldstate.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"
#include "vaultra/vaultrarelay.h"
#include "wristwatch/wristwatch.h"
#include "application/services/menus/corepanelservices.h"
#include "panels/confirmationprompt.h"
#include "panels/tablet.h"

// Session objects whose classes are still to come keep their slots empty here; each is
// created at its place in the order below once its class exists. The objects of the GUI
// toolkit (menus, displays, panels, HUD) and of the VR back ends (VR selector) are among
// them.

namespace {
std::atomic<bool> s_skipTaskDrain{false};
}

void Core::SkipTaskDrainOnDestroy() { s_skipTaskDrain.store(true); }

#define QV_CORE_ACCESSOR(Type, name, accessor) \
    Type* Core::accessor() const { return m_##name.Get(); }
QV_CORE_SESSION_OBJECTS(QV_CORE_ACCESSOR)
#undef QV_CORE_ACCESSOR

KZ::IMaterialFactory* Core::GetMaterialFactory() const { return m_materialFactory.Get(); }

SessionObjects Core::Objects() const { return m_objects; }

void Core::PublishSlots() {
#define QV_CORE_PUBLISH(Type, name, accessor) m_##name.PublishTo(&m_objects.name);
    QV_CORE_SESSION_OBJECTS(QV_CORE_PUBLISH)
#undef QV_CORE_PUBLISH
    m_objects.projects = &m_openProjects;
    m_objects.settings = m_settings;
    m_live.projects = &m_openProjects;
}

Core::Core(const glm::ivec2& dpi, bool hasGlfw, const std::string& ipcAddress, std::unique_ptr<ConfigSettings> settings)
    : m_ownSettings(std::move(settings)),
      m_settings(m_ownSettings ? m_ownSettings.get() : &ConfigManager::Default()),
      m_hasGlfw(hasGlfw) {
    PublishSlots();
    InstallProcessSeams();
    CreateProjectSeams();
    if (hasGlfw) LoadFontStyles();
    CreateLibraries();
    if (hasGlfw) CreateWindowObjects(dpi);
    CompleteServices();
    // Last: a request may arrive as soon as it listens, and reaches every object above.
    if (!ipcAddress.empty()) m_ipcListener.Create(ipcAddress, MakeIpcServices(*this));
}

Core::Core() : m_settings(&ConfigManager::Default()) {
    PublishSlots();
    InstallProcessSeams();
    CreateProjectSeams();
    CreateLibraries();
    CompleteServices();
}

// ---- process-wide seams ---------------------------------------------------------------------

// The lower layers report through process-wide hooks: the log sink (unless the host set its
// own), the crash report's copy of the log and the foundation's figures all go to the debug
// profiler. They stay installed after Core goes: the profiler's buffers outlive it.
void Core::InstallProcessSeams() {
    InstallLogBufferSink();
    InstallProfilerSink();
}

// ---- seams of the projects and their renders ----------------------------------------------

void Core::CreateProjectSeams() {
    m_projectSession.Create(*this);
    m_intensityToggle.Create(m_openProjects, *m_projectSession.Get());
}

ProjectSession* Core::GetProjectSession() const { return m_projectSession.Get(); }

IntensityToggleListener& Core::GetIntensityToggleListener() const { return *m_intensityToggle.Get(); }

Core::~Core() { DestroyAll(); }

void Core::CreateLibraries() {
    // The volume, supplemental, narration, presentation, Python-script and teleprompter
    // libraries, each reloaded right after its creation, then the card manager.
    m_volumeLibrary.Create()->ReloadLibrary();
    m_supplementalLibrary.Create()->ReloadLibrary();
    m_narrationLibrary.Create()->ReloadLibrary();
    m_presentationLibrary.Create()->ReloadLibrary();
    m_pythonScriptLibrary.Create()->ReloadLibrary();
    m_teleprompterScriptLibrary.Create()->ReloadLibrary();
    m_cards.Create(MakeCardManagerServices(m_volumeLibrary.Get()));
    // The old notebook becomes cards once, in a session with a window.
    if (m_hasGlfw) ImportLegacyNotebookDatabase(m_cards.Get());
}

void Core::CreateWindowObjects(const glm::ivec2& dpi) {
    // The legacy notebook import runs here once its importer exists.
    m_eventManager.Create();
    m_geometryRenderer.Create(0)->InitShaders();
    m_userGeometrySync.Create(m_geometryRenderer.Get());
    // Keys, buttons and the wheel reach their bindings through the event manager.
    m_inputManager.Create()->RegisterWith(*m_eventManager.Get());
    m_materialFactory.Create()->LoadMaterialList();
    m_objects.materialFactory = m_materialFactory.Get();
    m_objectScene.Create();
    // The two virtual displays, tablet and wristwatch come with their classes.
    m_audioRecorder.Create();
    // The local menus' display follows the VR selector's mode every frame; the other users'
    // menus are shown in the headset only.
    m_virtualDisplay.Create()->Init(30, 2, glm::vec2(1.175f, 0.4f), 0.5f, dpi, m_materialFactory.Get());
    m_secondDisplay.Create()->Init(30, 2, glm::vec2(1.175f, 0.4f), 0.5f, dpi, m_materialFactory.Get());
    m_secondDisplay.Get()->SetMode(VirtualDisplayLayout::k_headset);
    m_menuStateMachine.Create(m_virtualDisplay.Get(), m_settings)->BindInputs(MakeMenuMachineServices(*this));
    m_menuStateMachine.Get()->SetRemoteDisplay(m_secondDisplay.Get());
    m_menuStateMachine.Get()->PushState<StartupMenuState>(1);
    // The room and upload relay.
    m_room.Create()->Init(MakeRoomServices(*this));
    RoomManager* uploadRoom = m_room.Get();
    m_vaultraRelay.Create()->SetRoomManager({[uploadRoom](const std::string& title) { uploadRoom->OpenProgressBar(title); },
                                             [uploadRoom](float fraction) { uploadRoom->UpdateProgressBar(fraction); },
                                             [uploadRoom] { uploadRoom->CloseProgressBar(); }});
    m_worldTransform.Create();
    // The hands' tools, the toolbar they fill and the wrist menu; the controllers point at
    // the display's bands and grab its handle.
    VirtualDisplay* display = m_virtualDisplay.Get();
    display->SetEventManager(m_eventManager.Get());
    display->SetWorldTransform(m_worldTransform.Get());
    display->PublishHandle(m_objectScene.Get(), "Default");
    // The watch asks the headset's back end for its controller's model (Windows controllers differ).
    m_wristwatch.Create([vrSelector = HandLater(&SessionObjects::vrSelector)]() -> std::string {
        const VRSelector* selector = vrSelector;
        const std::shared_ptr<KZ::VR::IVRBackend> vr = selector ? selector->GetVR() : nullptr;
        return vr ? vr->GetControllerModel(true) : std::string();
    });
    // The tutorial's steps; the tools report to it and read its flags, "vr_tutorial" starts it.
    m_tutorial.Create(MakeTutorialServices(*this))->Init();
    ToolServiceSet* toolServices = m_toolServices.Create();
    toolServices->Fill(Objects());
    m_toolchainManager.Create(MakeToolchainServices(*this, *toolServices));
    // Again with the tool chains themselves, which the tools Init makes may ask for.
    toolServices->Fill(Objects());
    m_toolchainManager.Get()->Init();
    m_toolchainShare = std::shared_ptr<ToolchainManager>(std::shared_ptr<void>(), m_toolchainManager.Get());
    // The machine goes before the tool chains (DestroyAll), so it may point at them.
    m_menuStateMachine.Get()->Init(m_toolchainShare);
    // Over the objects made so far (those to come read null, as before they exist);
    // CompleteServices hands them the rest.
    HandMenuServices(*this, Objects(), m_menuStateMachine.Get()->Services());
    m_labelTextures.Create()->Init();
    VoiceCmd::VoiceCommandManager* voice = m_voiceCommands.Create();
    voice->Init();
    m_camera.Create();
    m_screenSaver.Create(MakeScreenSaverServices(*this))->SetToolchain(m_toolchainShare);
    m_keyFrames.Create(MakeKeyFrameServices(*this));
    m_vrSelector.Create(MakeVRSelectorServices(*this));
    m_monitorLaser.Create(MakeMonitorLaserServices(*this));
    if (std::shared_ptr<ITrack> intro = m_keyFrames.Get()->GetKeyFrameTrack(0)) {
        RoomManager* roomManager = m_room.Get();
        KeyFrames::FillIntroSequence(*intro, [roomManager](const std::string& name) {
            return roomManager->GetSceneNodeMatrix(name);
        });
    }
    m_capture.Create(MakeCaptureServices(*this));
    m_imageRender.Create(m_geometryRenderer.Get());
    m_droneCamera.Create(MakeDroneCameraServices(*this));
    // The shared world state and the client that keeps it: a session exists only with a window.
    m_worldState.Create()->Reset();
    m_multiplayerClient.Create(m_worldState.Get());
    // The room this machine may host; it stays stopped until the host runs it.
    m_localServer.Create();
    // Its status posts, once the host turns them on, go to the room service.
    m_roomServiceClient.Create();
    m_localServer.Get()->SetStatusPoster(&ServerSecretaryRelay::PostServerStatus);
    m_hud.Create(MakeHUDServices(*this))->Init(glm::ivec2(1920, 1080), glm::ivec2(50, 50));
    m_audioScene.Create(MakeAudioSceneServices(*this));
    // Again after the audio scene: the configuration menu lists the devices of its selector.
    HandMenuServices(*this, Objects(), m_menuStateMachine.Get()->Services());
    m_narrationPlayer.Create(MakeNarrationServices(*this));
    m_userGeometrySync.Get()->SetServices(MakeUserGeometryServices(*this));
    m_supplementalFiles.Create(MakeSupplementalFileServices(*this));
    m_drawings.Create(*m_drawingHost.Create(*this));
    m_presentations.Create(MakePresentationServices(*this));
    // The slide preview is current until the podium's viewer mode hands over its own.
    SetPreview(m_ownPreview.Create(MakeSlidePreviewServices(*this)));
    m_ownPreview.Get()->Reload();
    m_imageArc.Create(m_imageRender.Get())->SetArcLayoutQuery([this] { return m_preview && m_preview->IsSlidePreview(); });
    ConfettiManager::Services confetti;
    confetti.sharedState = [client = m_multiplayerClient.Get(), narration = m_narrationPlayer.Get(),
                            world = m_worldState.Get()](SharedConfettiState& state) {
        return ReadSharedConfettiState(client, narration, world, state);
    };
    confetti.worldTransform = [world = m_worldTransform.Get()] { return static_cast<const KZ::VRWorldTransform*>(world); };
    GeometryRenderer* geometry = m_geometryRenderer.Get();
    confetti.canvas.addPoint = [geometry](const glm::vec3& p, float size, const glm::ivec3& c) { geometry->AddVertexRGB(p, size, c); };
    confetti.canvas.endPoints = [geometry] { geometry->EndPoints(); };
    m_confetti.Create(confetti);
    m_teleprompter.Create(MakeTeleprompterServices(*this))->Init();
    m_podium.Create(MakePodiumServices(*this));
    // The sharing clients follow the DDE link in the original order.
    m_ddeHandler.Create(MakeDDEServices(*this));
    m_projectSharing.Create();
    m_presentationSharing.Create();
    m_avatars.Create(MakeAvatarServices(*this));
    // Key frames through the mask and image slice export follow in their fixed order.
    m_maskStats.Create();
    PrimativeMeshRenderer::Services spheres;
    spheres.materialFactory = m_materialFactory.Get();
    spheres.camera = [camera = m_camera.Get()] { return static_cast<const KZ::Camera*>(camera); };
    m_instancedSpheres.Create(spheres);
    // The radial menus' section markers are instanced spheres.
    PrimativeMeshRenderer* sectionSpheres = m_instancedSpheres.Get();
    display->SetSectionSink([sectionSpheres](const glm::mat4& world, const glm::vec4& color) {
        sectionSpheres->AddInstance(world, color);
    });
    m_maskExtractor.Create(std::make_shared<RoomExportProgress>(m_room.Get()));
    // The panels: the watch's model and digits, the flip menu above it (which the podium
    // tells when it is shown or hidden), the confirmation prompt.
    m_wristwatch.Get()->Init(m_materialFactory.Get());
    FlipMenu* flip = m_flipMenu.Create(MakeFlipMenuServices(*this));
    flip->Init();
    m_podium.Get()->Services().setMenuActionState = [flip](const std::string& name, bool on) { flip->SetItemState(name, on); };
    m_confirmationPrompt.Create(MakePanelScene(*this));
    m_tablet.Create(MakeTabletServices(*this))->Init();
}

void Core::CompleteServices() {
    m_handedOut = Objects();
    m_completed = true;
    // The services built before some of their objects are handed them now.
    if (!m_hasGlfw) {
        HandServices(m_handedOut);
        return;
    }
    // Every object of a window session exists now (the IPC listener, which comes last and
    // only with an address, is no service's); a missing one is named here, not found at a call.
    const struct {
        const char* name;
        const void* object;
    } all[] = {
#define QV_CORE_OBJECT_ENTRY(Type, name, accessor) {#name, m_handedOut.name},
        QV_CORE_SESSION_OBJECTS(QV_CORE_OBJECT_ENTRY)
#undef QV_CORE_OBJECT_ENTRY
    };
    for (const auto& entry : all) {
        if (entry.object || std::string_view(entry.name) == "ipcListener") continue;
        QVASSERT(entry.object, "A window session completes its services without its %s", entry.name);
        break;
    }
    HandServices(m_handedOut);
}

void Core::HandLaterObjects(const SessionObjects& objects) {
    std::erase_if(m_laterCells, [](const LaterCell& c) { return c.held.expired(); });
    for (const LaterCell& cell : m_laterCells) cell.set(objects);
}

void Core::HandServices(const SessionObjects& objects) {
    HandLaterObjects(objects);
    if (ToolServiceSet* tools = m_toolServices.Get()) tools->Fill(objects);
    MenuStateMachine* menus = m_menuStateMachine.Get();
    if (!menus) return;
    HandMenuServices(*this, objects, menus->Services());
}

template <class T>
void Core::DestroyHandedOut(CoreSlot<T>& slot, T* SessionObjects::*field) {
    if (m_handedOut.*field) {
        m_handedOut.*field = nullptr;
        HandServices(m_handedOut);
    }
    slot.Reset();
}

void Core::DestroyAll() {
    // Not in the original order: no request may start while the session goes, and one being
    // answered ends now (its caller hears why) rather than after the objects it uses.
    m_ipcListener.Reset();
    // Tasks still queued or running may reach session objects, and their completions run on
    // this thread: let them finish and deliver before anything they use goes away.
    if (!s_skipTaskDrain.load()) {
        TaskManager& tasks = TaskManager::GetInstance();
        tasks.WaitUntilIdle();
        tasks.ProcessMainThreadTasks();
    }

    // The session ends here whatever the close answers; its failures are in the log.
    (void)CloseProjects();
    // Projects a host made and still holds outlive Core: they let go of it now.
    if (CoreProjectSession* session = m_projectSession.Get()) session->DetachProjects();
    DestroyHandedOut(m_narrationLibrary, &SessionObjects::narrationLibrary);
    DestroyHandedOut(m_volumeLibrary, &SessionObjects::volumeLibrary);
    // The open and the attached project go here; they are set and destroyed by the
    // project code, which owns their classes.
    QVASSERT(!GetProject() && !GetAttachedProject(), "Projects must be closed before Core goes");
    // Before the object scene and the renderers it publishes into and draws with.
    m_podium.Reset();
    // Not in the original order: the slide preview's pictures leave the image renderer and
    // the object scene while both still exist.
    SetPreview(nullptr);
    m_ownPreview.Reset();
    DestroyHandedOut(m_labelTextures, &SessionObjects::labelTextures);
    DestroyHandedOut(m_room, &SessionObjects::room);
    m_vaultraRelay.Reset();
    // The tools' radial menus no longer hand their visuals to the machine that goes first.
    if (ToolchainManager* tools = m_toolchainManager.Get()) tools->DetachMenus();
    DestroyHandedOut(m_menuStateMachine, &SessionObjects::menuStateMachine);
    m_toolchainShare.reset();
    m_toolchainManager.Reset();
    m_virtualDisplay.Reset();
    m_secondDisplay.Reset();
    m_tablet.Reset();
    m_wristwatch.Reset();
    m_audioRecorder.Reset();
    m_objectScene.Reset();
    m_objects.materialFactory = nullptr;
    m_materialFactory.Reset();
    m_inputManager.Reset();
    m_geometryRenderer.Reset();
    m_userGeometrySync.Reset();
    m_voiceCommands.Reset();
    m_worldTransform.Reset();
    m_cards.Reset();
    m_keyFrames.Reset();
    m_vrSelector.Reset();
    m_monitorLaser.Reset();
    m_screenSaver.Reset();
    m_capture.Reset();
    m_multiplayerClient.Reset();
    m_audioScene.Reset();
    m_narrationPlayer.Reset();
    m_localServer.Reset();
    m_worldState.Reset();
    m_supplementalLibrary.Reset();
    m_supplementalFiles.Reset();
    m_narrationLibrary.Reset();
    m_confetti.Reset();
    m_presentationLibrary.Reset();
    m_presentations.Reset();
    m_roomServiceClient.Reset();
    m_hud.Reset();
    m_pythonScriptLibrary.Reset();
    m_teleprompterScriptLibrary.Reset();
    m_teleprompter.Reset();
    m_ddeHandler.Reset();
    m_projectSharing.Reset();
    m_imageRender.Reset();
    m_imageArc.Reset();
    m_presentationSharing.Reset();
    m_avatars.Reset();
    m_droneCamera.Reset();
    m_flipMenu.Reset();
    m_instancedSpheres.Reset();
    m_confirmationPrompt.Reset();
    m_maskExtractor.Reset();
    // Not in the original order, destroyed rather than left behind: the drawing manager and
    // the mask statistics before the camera, which the drawing code reads.
    m_drawings.Reset();
    m_drawingHost.Reset();
    m_maskStats.Reset();
    m_camera.Reset();
    // Last: every receiver list the other objects were registered in.
    m_eventManager.Reset();
    m_intensityToggle.Reset();
    m_projectSession.Reset();
}

KZ::Status Core::ReturnToStart() {
    KZ::Status closed = CloseProjects();
    if (MenuStateMachine* menus = m_menuStateMachine.Get()) {
        menus->ClearStates();
        menus->PushState<StartupMenuState>(1);
    }
    return closed;
}

bool Core::LoadFontStyles() {
    static const char* const k_fontFile = "fonts/fonts.xml";
    Print(LogInfo, "Reading Font File: %s", k_fontFile);
    KZ::FontList list;
    const KZ::FontListError error = KZ::ReadFontListFile(k_fontFile, list);
    switch (error) {
        case KZ::FontListError::None: break;
        case KZ::FontListError::Missing: Print(LogError, "Missing file: %s", k_fontFile); break;
        case KZ::FontListError::NoTypefaces: Print(LogError, "No root node in document!"); break;
        case KZ::FontListError::TooLarge:
        case KZ::FontListError::Unreadable:
        case KZ::FontListError::NotXml: Print(LogError, "%s is damaged: it can not be read as XML", k_fontFile); break;
    }
    if (error != KZ::FontListError::None) {
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    engine.Init(list.typefaces);
    for (const KZ::FontStyleEntry& style : list.styles)
        engine.AddFontStyle(style.name, style.height, style.stroke, style.shadow);
    return true;
}
