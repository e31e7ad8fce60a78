#pragma once
// The registry of every session-wide object: creates them in one fixed order when the
// application starts, owns them, hands them out and destroys them in a fixed order.
// Frame thread only; no lock.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "application/core/coreslot.h"
#include "application/core/openprojects.h"
#include "configsettings/configsettings.h"

namespace KZ {
class Camera;
class EventManager;
class IMaterialFactory;
class VRWorldTransform;
}  // namespace KZ
namespace VoiceCmd {
class VoiceCommandManager;
}
namespace StateSync {
class WorldState;
}
class AudioRecorder;
class AudioScene;
class AvatarManager;
class BaseProject;
class CoreIntensityToggle;
class CoreProjectSession;
class CaptureManager;
class CardManager;
class ConfettiManager;
class ConfirmationPrompt;
class DDEHandler;
class CoreDrawingHost;
class DrawingManager;
class DroneCamera;
class FlipMenu;
class GeometryRenderer;
class HUD;
class ImageArc;
class ImageRender;
class IntensityToggleListener;
class InputManager;
class KeyFrameManager;
class LabelTextureFactory;
class MaskOctreeRasterExtractor;
class MaskStatsCalculator;
class MaterialFactory;
class MenuStateMachine;
class ToolchainManager;
class MonitorLaser;
class MultiplayerClient;
class MultiplayerServer;
class NarrationLibrary;
class NarrationPlayer;
class NNGListener;
class ObjectScene;
class Podium;
class PresentationLibrary;
class PresentationManager;
class PresentationsDataSupplier;
class Preview;
class PrimativeMeshRenderer;
class ProjectSession;
class PythonScriptLibrary;
class RoomManager;
class ScreenSaver;
class ServerSecretaryRelay;
class SlidePreview;
class SupplementalFileManager;
class SupplementalLibrary;
class Tablet;
class Teleprompter;
class Tutorial;
class TeleprompterScriptLibrary;
class UserGeometrySync;
class VaultraRelay;
class ViewDataSupplier;
class VirtualDisplay;
class VolumeLibrary;
class VoxelProject;
class VRSelector;
class Wristwatch;

// The session objects with an accessor: type, member, accessor name, in declaration order.
// A slot stays null until the class behind it exists and Core's constructor creates it.
#define QV_CORE_SESSION_OBJECTS(X)                                            \
    X(KZ::EventManager, m_eventManager, GetEventManager)                      \
    X(InputManager, m_inputManager, GetInputManager)                          \
    X(GeometryRenderer, m_geometryRenderer, GetGeometryRenderer)              \
    X(UserGeometrySync, m_userGeometrySync, GetUserGeometrySync)              \
    X(VirtualDisplay, m_virtualDisplay, GetVirtualDisplay)                    \
    X(ObjectScene, m_objectScene, GetObjectScene)                             \
    X(MenuStateMachine, m_menuStateMachine, GetMenuStateMachine)              \
    X(ToolchainManager, m_toolchainManager, GetToolchainManager)              \
    X(Tutorial, m_tutorial, GetTutorial)                                      \
    X(KZ::VRWorldTransform, m_worldTransform, GetVRWorldTransform)            \
    X(RoomManager, m_room, GetRoom)                                           \
    X(VaultraRelay, m_vaultraRelay, GetVaultraRelay)                          \
    X(LabelTextureFactory, m_labelTextures, GetLabelTextureFactory)           \
    X(VoiceCmd::VoiceCommandManager, m_voiceCommands, GetVoiceCommandManager) \
    X(VolumeLibrary, m_volumeLibrary, GetVolumeLibrary)                       \
    X(SupplementalLibrary, m_supplementalLibrary, GetSupplementalLibrary)     \
    X(NarrationLibrary, m_narrationLibrary, GetNarrationLibrary)              \
    X(PresentationLibrary, m_presentationLibrary, GetPresentationLibrary)     \
    X(PythonScriptLibrary, m_pythonScriptLibrary, GetPythonScriptLibrary)     \
    X(TeleprompterScriptLibrary, m_teleprompterScriptLibrary, GetTeleprompterScriptLibrary) \
    X(SupplementalFileManager, m_supplementalFiles, GetSupplementalFileManager) \
    X(CardManager, m_cards, GetCardManager)                                   \
    X(KZ::Camera, m_camera, GetCamera)                                        \
    X(KeyFrameManager, m_keyFrames, GetKeyFrameManager)                       \
    X(VRSelector, m_vrSelector, GetVRSelector)                                \
    X(MonitorLaser, m_monitorLaser, GetMonitorLaser)                          \
    X(ScreenSaver, m_screenSaver, GetScreenSaver)                             \
    X(CaptureManager, m_capture, GetCaptureManager)                           \
    X(DroneCamera, m_droneCamera, GetDroneCamera)                             \
    X(Teleprompter, m_teleprompter, GetTeleprompter)                          \
    X(MultiplayerServer, m_localServer, GetLocalServer)                       \
    X(MultiplayerClient, m_multiplayerClient, GetMultiplayerClient)           \
    X(AudioScene, m_audioScene, GetAudioScene)                                \
    X(NarrationPlayer, m_narrationPlayer, GetNarrationPlayer)                 \
    X(StateSync::WorldState, m_worldState, GetWorldState)                     \
    X(Tablet, m_tablet, GetTablet)                                            \
    X(ServerSecretaryRelay, m_roomServiceClient, GetServerSecretaryRelay)     \
    X(Wristwatch, m_wristwatch, GetWristwatch)                                \
    X(FlipMenu, m_flipMenu, GetFlipMenu)                                      \
    X(PresentationManager, m_presentations, GetPresentationManager)           \
    X(ConfettiManager, m_confetti, GetConfettiManager)                        \
    X(AudioRecorder, m_audioRecorder, GetAudioRecorder)                       \
    X(HUD, m_hud, GetHUD)                                                     \
    X(DDEHandler, m_ddeHandler, GetDDEHandler)                                \
    X(Podium, m_podium, GetPodium)                                            \
    X(ViewDataSupplier, m_projectSharing, GetViewDataSupplier)                \
    X(ImageRender, m_imageRender, GetImageRender)                             \
    X(ImageArc, m_imageArc, GetImageArc)                                      \
    X(PresentationsDataSupplier, m_presentationSharing, GetPresentationsDataSupplier) \
    X(NNGListener, m_ipcListener, GetNNGListener)                             \
    X(AvatarManager, m_avatars, GetAvatarManager)                             \
    X(DrawingManager, m_drawings, GetDrawingManager)                          \
    X(MaskStatsCalculator, m_maskStats, GetMaskStatsCalculator)               \
    X(PrimativeMeshRenderer, m_instancedSpheres, GetInstancedMeshRenderer)    \
    X(ConfirmationPrompt, m_confirmationPrompt, GetConfirmationPrompt)        \
    X(MaskOctreeRasterExtractor, m_maskExtractor, GetMaskOctreeExtractor)

class Core {
public:
    // Without a window only the libraries and the card manager are built. With an IPC
    // address the session serves the local IPC channel there. Without settings of its own the
    // engine takes the process's default ones (ConfigManager), which code outside any engine
    // reads too; an engine beside it is given its own.
    Core(const glm::ivec2& dpi, bool hasGlfw = true, const std::string& ipcAddress = {},
         std::unique_ptr<ConfigSettings> settings = nullptr);
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

#define QV_CORE_ACCESSOR(Type, member, accessor) Type* accessor() const;
    QV_CORE_SESSION_OBJECTS(QV_CORE_ACCESSOR)
#undef QV_CORE_ACCESSOR
    // The material factory is handed out through its interface.
    KZ::IMaterialFactory* GetMaterialFactory() const;
    // The tool chains as a share, for what keeps them (the menus, the screen saver, the VR
    // selector, a host). Core owns them: a share does not keep them alive after Core.
    const std::shared_ptr<ToolchainManager>& GetSharedToolchainManager() const { return m_toolchainShare; }

    BaseProject* GetProject() const { return m_openProjects.GetProject(); }
    VoxelProject* GetAttachedProject() const { return m_openProjects.GetAttachedProject(); }
    bool HasAttachedProject() const { return m_openProjects.HasAttachedProject(); }
    // The projects as they come and go, for what is built before any is opened: the handle
    // stays valid as long as Core.
    const OpenProjects& GetOpenProjects() const { return m_openProjects; }
    // Each closes the projects it replaces (the open project's replacement also ends the
    // attached one); Core deletes only the projects it adopted. A host that hands a project
    // over with Set keeps it and may delete it: Core then forgets it.
    void SetProject(BaseProject* project);
    void SetAttachedProject(VoxelProject* project);
    void AdoptProject(BaseProject* project);
    void AdoptAttachedProject(VoxelProject* project);
    // Called as a project is destroyed: Core stops pointing at it.
    void ForgetProject(const BaseProject* project);
    void CloseProjects();
    // The other project of the two: the open one while the attached one is current.
    VoxelProject* GetPreviousProject() const { return m_openProjects.GetPreviousProject(); }
    // The open project is current and the attached one is bound to it.
    bool HasBoundProject() const { return m_openProjects.HasBoundProject(); }
    // The open project current, the attached one bound and not current, neither moving its
    // meshes only.
    void ResetProjectSelection() const;
    // Closes the projects and goes back to the start-up menu.
    void ReturnToStart();

    // ---- what the parts below reach of the session, built here and handed down --------------
    // Every project this session opens is made with it.
    ProjectSession* GetProjectSession() const;
    // Given to a render's channel switch so the change is shared and the statistics follow.
    IntensityToggleListener& GetIntensityToggleListener() const;
    // The attached project when it exists and is current, else the open volume project.
    VoxelProject* GetCurrentProject() const { return m_openProjects.GetCurrentProject(); }

    Preview* GetPreview() const { return m_preview; }
    // The previous preview is not destroyed: its owner keeps it.
    void SetPreview(Preview* preview) { m_preview = preview; }

    void* GetHWND() const { return m_hwnd; }
    void InjectHWND(void* hwnd) { m_hwnd = hwnd; }
    int GetBuildNumber() const { return m_buildNumber; }
    void SetBuildNumber(int buildNumber) { m_buildNumber = buildNumber; }
    int GetVRamSizeGLint() const { return m_vramSizeGLint; }
    void SetVRamSizeGLint(int query) { m_vramSizeGLint = query; }
    bool HasGlfw() const { return m_hasGlfw; }
    // What this engine's tools and menus read their settings from; lives as long as Core.
    ConfigSettings& GetSettings() const { return *m_settings; }

    // Reads "fonts/fonts.xml" into the text engine (needs the OpenGL context). False (after
    // an error line) when the list is missing or damaged; the engine then has no styles.
    static bool LoadFontStyles();
    // After a crash nothing may wait for tasks (the faulting thread may be one of their
    // workers): from then on destruction skips letting queued tasks finish first.
    static void SkipTaskDrainOnDestroy();

private:
    void InstallProcessSeams();
    void CreateProjectSeams();
    void CreateLibraries();
    void CreateWindowObjects(const glm::ivec2& dpi);
    void DestroyAll();

    // First and last: every object below may read them until it is gone.
    std::unique_ptr<ConfigSettings> m_ownSettings;
    ConfigSettings* const m_settings;
#define QV_CORE_MEMBER(Type, member, accessor) CoreSlot<Type> member;
    QV_CORE_SESSION_OBJECTS(QV_CORE_MEMBER)
#undef QV_CORE_MEMBER
    // Kept by the menu state machine for its desktop controllers.
    CoreSlot<VirtualDisplay> m_secondDisplay;
    CoreSlot<MaterialFactory> m_materialFactory;
    // What this session offers its projects and their renders.
    CoreSlot<CoreProjectSession> m_projectSession;
    CoreSlot<CoreIntensityToggle> m_intensityToggle;
    // What the drawing manager reaches of the session; outlives the manager.
    CoreSlot<CoreDrawingHost> m_drawingHost;
    // A share of m_toolchainManager that owns nothing (empty without tool chains).
    std::shared_ptr<ToolchainManager> m_toolchainShare;
    void ReplaceAttachedProject(VoxelProject* project, bool owned);
    // Destroyed through their virtual destructors when owned (adopted from the project code).
    OpenProjects m_openProjects;
    bool m_ownsProject = false;
    bool m_ownsAttachedProject = false;
    // Not owned: the podium owns the preview it hands over.
    Preview* m_preview = nullptr;
    CoreSlot<SlidePreview> m_ownPreview;
    void* m_hwnd = nullptr;
    int m_buildNumber = 0;
    int m_vramSizeGLint = 0;
    bool m_hasGlfw = false;
};
