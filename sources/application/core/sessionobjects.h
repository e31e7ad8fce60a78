#pragma once
// Every session object Core owns, as one struct of non-owning pointers: what Core hands the
// parts it builds, and what a part copies once instead of asking Core per call. A copy is
// taken after Core has made its objects; it stays valid while Core does. Beside it, the few
// things that come and go while the session runs (LiveObjects).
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
class VRSelector;
class Wristwatch;

class ConfigSettings;
class OpenProjects;

// The session objects with an accessor: type, name (Core keeps it as m_<name>), accessor, in declaration order.
// A slot stays null until the class behind it exists and Core's constructor creates it.
#define QV_CORE_SESSION_OBJECTS(X)                                            \
    X(KZ::EventManager, eventManager, GetEventManager)                      \
    X(InputManager, inputManager, GetInputManager)                          \
    X(GeometryRenderer, geometryRenderer, GetGeometryRenderer)              \
    X(UserGeometrySync, userGeometrySync, GetUserGeometrySync)              \
    X(VirtualDisplay, virtualDisplay, GetVirtualDisplay)                    \
    X(ObjectScene, objectScene, GetObjectScene)                             \
    X(MenuStateMachine, menuStateMachine, GetMenuStateMachine)              \
    X(ToolchainManager, toolchainManager, GetToolchainManager)              \
    X(Tutorial, tutorial, GetTutorial)                                      \
    X(KZ::VRWorldTransform, worldTransform, GetVRWorldTransform)            \
    X(RoomManager, room, GetRoom)                                           \
    X(VaultraRelay, vaultraRelay, GetVaultraRelay)                          \
    X(LabelTextureFactory, labelTextures, GetLabelTextureFactory)           \
    X(VoiceCmd::VoiceCommandManager, voiceCommands, GetVoiceCommandManager) \
    X(VolumeLibrary, volumeLibrary, GetVolumeLibrary)                       \
    X(SupplementalLibrary, supplementalLibrary, GetSupplementalLibrary)     \
    X(NarrationLibrary, narrationLibrary, GetNarrationLibrary)              \
    X(PresentationLibrary, presentationLibrary, GetPresentationLibrary)     \
    X(PythonScriptLibrary, pythonScriptLibrary, GetPythonScriptLibrary)     \
    X(TeleprompterScriptLibrary, teleprompterScriptLibrary, GetTeleprompterScriptLibrary) \
    X(SupplementalFileManager, supplementalFiles, GetSupplementalFileManager) \
    X(CardManager, cards, GetCardManager)                                   \
    X(KZ::Camera, camera, GetCamera)                                        \
    X(KeyFrameManager, keyFrames, GetKeyFrameManager)                       \
    X(VRSelector, vrSelector, GetVRSelector)                                \
    X(MonitorLaser, monitorLaser, GetMonitorLaser)                          \
    X(ScreenSaver, screenSaver, GetScreenSaver)                             \
    X(CaptureManager, capture, GetCaptureManager)                           \
    X(DroneCamera, droneCamera, GetDroneCamera)                             \
    X(Teleprompter, teleprompter, GetTeleprompter)                          \
    X(MultiplayerServer, localServer, GetLocalServer)                       \
    X(MultiplayerClient, multiplayerClient, GetMultiplayerClient)           \
    X(AudioScene, audioScene, GetAudioScene)                                \
    X(NarrationPlayer, narrationPlayer, GetNarrationPlayer)                 \
    X(StateSync::WorldState, worldState, GetWorldState)                     \
    X(Tablet, tablet, GetTablet)                                            \
    X(ServerSecretaryRelay, roomServiceClient, GetServerSecretaryRelay)     \
    X(Wristwatch, wristwatch, GetWristwatch)                                \
    X(FlipMenu, flipMenu, GetFlipMenu)                                      \
    X(PresentationManager, presentations, GetPresentationManager)           \
    X(ConfettiManager, confetti, GetConfettiManager)                        \
    X(AudioRecorder, audioRecorder, GetAudioRecorder)                       \
    X(HUD, hud, GetHUD)                                                     \
    X(DDEHandler, ddeHandler, GetDDEHandler)                                \
    X(Podium, podium, GetPodium)                                            \
    X(ViewDataSupplier, projectSharing, GetViewDataSupplier)                \
    X(ImageRender, imageRender, GetImageRender)                             \
    X(ImageArc, imageArc, GetImageArc)                                      \
    X(PresentationsDataSupplier, presentationSharing, GetPresentationsDataSupplier) \
    X(NNGListener, ipcListener, GetNNGListener)                             \
    X(AvatarManager, avatars, GetAvatarManager)                             \
    X(DrawingManager, drawings, GetDrawingManager)                          \
    X(MaskStatsCalculator, maskStats, GetMaskStatsCalculator)               \
    X(PrimativeMeshRenderer, instancedSpheres, GetInstancedMeshRenderer)    \
    X(ConfirmationPrompt, confirmationPrompt, GetConfirmationPrompt)        \
    X(MaskOctreeRasterExtractor, maskExtractor, GetMaskOctreeExtractor)

struct SessionObjects {
#define QV_SESSION_OBJECT_FIELD(Type, name, accessor) Type* name = nullptr;
    QV_CORE_SESSION_OBJECTS(QV_SESSION_OBJECT_FIELD)
#undef QV_SESSION_OBJECT_FIELD
    KZ::IMaterialFactory* materialFactory = nullptr;
    // The projects as they come and go (Core's handle; never null in a copy Core made).
    const OpenProjects* projects = nullptr;
    // This engine's settings (Core's own; never null in a copy Core made).
    ConfigSettings* settings = nullptr;
};

// What comes and goes while the session runs, as Core's live handle (Core::Live()): a service
// holds the handle and reads these fields when it is called. Every other object is handed to
// a service when it is built (a copy of SessionObjects) or, when Core makes it after the
// service, once in Core's completion step (LaterObject). One field a line, each with why it
// comes and goes.
struct LiveObjects {
    // Comes and goes: the open and the attached project are opened, replaced and closed by the
    // user at any time (the handle itself lives as long as Core; never null).
    const OpenProjects* projects = nullptr;
    // Comes and goes: Core's own slide preview, or the one the podium's viewer mode hands over
    // and takes back (not owned; null before the slide preview exists and after it goes).
    Preview* preview = nullptr;
};
