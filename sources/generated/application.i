// The application shell: the execution driver, the application object and Core.
%{
#include "bindings/coreadapters.h"
#include "bindings/vrexports.h"
#include "application/core/core.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzscreenbuffersizes.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/core/executiondriver.h"
#include "application/frame/qvapplication.h"
%}

// The host's road: it makes the driver, starts it once (Initialize: manual frames on the
// calling thread; RunAsync: a worker runs them), drives frames, reaches the session through
// the application and Core, and stops it. Exports that use OpenGL run on the frame thread.
%rename(GetCore) qvApplication::GetCorePointer;

class ExecutionDriver {
public:
    // Makes its application object.
    ExecutionDriver();
    int Initialize(bool crashDumps = true);
    int RunAsync(bool console, bool autoUpdate, bool crashDumps = true);
    void Update();
    void RequestUpdate();
    void Wait();
    void Terminate();
    static void DoUpdateFinalize();
    void BringBackground();
    void BringForeground();
    void Close();
    bool IsGoingToEnterBackground() const;
    bool IsGoingToEnterForeground() const;
    bool IsGoingToExit();
    bool IsRunningBringBackground() const;
    bool IsRunningForeground() const;
    void SetDecorated();
    void SetIsChildWindow(bool childWindow);
    void SetCloseToBackground(bool toBackground);
    qvApplication* GetApp();
    void* GetHWND() const;
};

class qvApplication {
public:
    qvApplication();
    int Init();
    void Update(float seconds);
    void DrawAll();
    void Free();
    bool SetupFileSystem();
    void InjectHWND(void* hwnd);
    void SetHasGlfw(bool hasGlfw);
    bool GetHasGlfw() const;
    void SetDPI(int x, int y);
    void SetScreenViewportSize(const KZ::ScreenBufferSizes& sizes);
    void SetVRViewportSize(const KZ::ScreenBufferSizes& sizes);
    void OnCharEvent(const KZ::BasicEvents::OnCharEvent& event);
    void OnJoystickMove(const KZ::BasicEvents::OnJoystickMoveEvent& event);
    void OnKeyPressed(const KZ::BasicEvents::OnKeyEvent& event);
    void OnMouseMove(const KZ::BasicEvents::OnMouseMoveEvent& event);
    void OnMousePressed(const KZ::BasicEvents::OnMouseButtonEvent& event);
    void OnScrollEvent(const KZ::BasicEvents::OnScrollEvent& event);
    void OnHotKey(int id);
    void OnIconifyEvent(bool iconified);
    void OnShow();
    bool OpenProjectByPath(const std::string& path, const std::string& attachedPath = "", bool force = false);
    void OpenProjectList();
    void OpenHelpMenu();
    bool GenerateCubeMap();
    std::string GetBuildNumber() const;
    std::string GetGitDescribe() const;
    int GetSwapInterval() const;
    Core* GetCorePointer() const;
    AboutJSONParser* GetAboutJSONParser() const;
    UsageReporter* GetUsageReporter() const;
    VersionChecker* GetVersionChecker() const;
    KZ::CameraFreeFlightController* GetCameraController() const;
    MultiplayerServer* GetLocalServer() const;
    virtual Raster GrabScreen(glm::ivec2 size, bool withAlpha);
    Raster OffScreenRender(glm::ivec2 size, bool withAlpha, float fieldOfView);
    Raster OffScreenRenderStereoVR(glm::ivec2 size, bool flag);
};

// The delete export of the driver stops the worker and the window first. With the driver or
// the application goes their Core: what the host made over that Core is refused from then on.
%extend ExecutionDriver {
    ~ExecutionDriver() { QvBindings::DeleteDriver($self); }
}
%extend qvApplication {
    ~qvApplication() { QvBindings::DeleteApplication($self); }
}

// The shorter forms, each through the virtual call so that a derived application's own runs.
%extend qvApplication {
    Raster GrabScreen(glm::ivec2 size) { return $self->GrabScreen(size, false); }
    Raster OffScreenRender(glm::ivec2 size, bool withAlpha) { return $self->OffScreenRender(size, withAlpha, 60.0f); }
    Raster OffScreenRender(glm::ivec2 size) { return $self->OffScreenRender(size, false, 60.0f); }
    Raster OffScreenRenderStereoVR(glm::ivec2 size) { return $self->OffScreenRenderStereoVR(size, false); }
}

// The host's closes answer nothing, as it expects; a project whose files could not be
// finished says so in the engine's log, where the host reads it.
%extend qvApplication {
    void CloseOpenedProject() { (void)$self->CloseOpenedProject(); }
}
%extend Core {
    void CloseProjects() { (void)$self->CloseProjects(); }
}

// Both hands' tool chains cross as a shared handle the host obtains from Core and only passes
// on; the engine's shared tool chain is its ToolchainManager. A null handle, or one that holds
// no tool chain, is reported in the host's wording.
namespace QvBindings {
class ToolchainHandle;
}
%feature("novaluewrapper") QvBindings::ToolchainHandle;
%typemap(in, canthrow=1) QvBindings::ToolchainHandle toolchain (QvBindings::ToolchainHandle* argp) %{
  argp = ($&1_ltype)$input;
  if (!argp || !*argp) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException,
                                           "Attempt to dereference null std::shared_ptr< Toolchain >", 0);
    return $null;
  }
  if (!QvBindings::CheckArgument(argp, "std::shared_ptr< Toolchain >")) return $null;
  $1 = *argp;
%}
%extend Core {
    // Core's own share (the host never deletes it); null for a Core without tool chains.
    QvBindings::ToolchainHandle* GetToolchainManager() { return QvBindings::ToolchainOf(*$self); }
}

class Core {
public:
    Core();
    // Without a window only the libraries and the card manager are built.
    Core(glm::ivec2 size, bool hasWindow = true);
    ~Core();
    KZ::EventManager* GetEventManager() const;
    InputManager* GetInputManager() const;
    GeometryRenderer* GetGeometryRenderer() const;
    UserGeometrySync* GetUserGeometrySync() const;
    VirtualDisplay* GetVirtualDisplay() const;
    ObjectScene* GetObjectScene() const;
    MenuStateMachine* GetMenuStateMachine() const;
    KZ::VRWorldTransform* GetVRWorldTransform() const;
    RoomManager* GetRoom() const;
    VaultraRelay* GetVaultraRelay() const;
    LabelTextureFactory* GetLabelTextureFactory() const;
    VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() const;
    VolumeLibrary* GetVolumeLibrary() const;
    SupplementalLibrary* GetSupplementalLibrary() const;
    NarrationLibrary* GetNarrationLibrary() const;
    PresentationLibrary* GetPresentationLibrary() const;
    PythonScriptLibrary* GetPythonScriptLibrary() const;
    TeleprompterScriptLibrary* GetTeleprompterScriptLibrary() const;
    SupplementalFileManager* GetSupplementalFileManager() const;
    CardManager* GetCardManager() const;
    KZ::Camera* GetCamera() const;
    KeyFrameManager* GetKeyFrameManager() const;
    VRSelector* GetVRSelector() const;
    MonitorLaser* GetMonitorLaser() const;
    ScreenSaver* GetScreenSaver() const;
    CaptureManager* GetCaptureManager() const;
    DroneCamera* GetDroneCamera() const;
    Teleprompter* GetTeleprompter() const;
    MultiplayerServer* GetLocalServer() const;
    MultiplayerClient* GetMultiplayerClient() const;
    AudioScene* GetAudioScene() const;
    NarrationPlayer* GetNarrationPlayer() const;
    StateSync::WorldState* GetWorldState() const;
    Tablet* GetTablet() const;
    ServerSecretaryRelay* GetServerSecretaryRelay() const;
    Wristwatch* GetWristwatch() const;
    FlipMenu* GetFlipMenu() const;
    PresentationManager* GetPresentationManager() const;
    ConfettiManager* GetConfettiManager() const;
    AudioRecorder* GetAudioRecorder() const;
    HUD* GetHUD() const;
    DDEHandler* GetDDEHandler() const;
    Podium* GetPodium() const;
    ViewDataSupplier* GetViewDataSupplier() const;
    ImageRender* GetImageRender() const;
    ImageArc* GetImageArc() const;
    PresentationsDataSupplier* GetPresentationsDataSupplier() const;
    NNGListener* GetNNGListener() const;
    AvatarManager* GetAvatarManager() const;
    DrawingManager* GetDrawingManager() const;
    MaskStatsCalculator* GetMaskStatsCalculator() const;
    PrimativeMeshRenderer* GetInstancedMeshRenderer() const;
    ConfirmationPrompt* GetConfirmationPrompt() const;
    MaskOctreeRasterExtractor* GetMaskOctreeExtractor() const;
    KZ::IMaterialFactory* GetMaterialFactory() const;
    BaseProject* GetProject() const;
    VoxelProject* GetAttachedProject() const;
    VoxelProject* GetCurrentProject() const;
    VoxelProject* GetPreviousProject() const;
    Preview* GetPreview() const;
    int GetBuildNumber() const;
    void SetBuildNumber(int number);
    int GetVRamSizeGLint() const;
    void SetVRamSizeGLint(int value);
    bool HasAttachedProject() const;
    bool HasBoundProject() const;
    // The host keeps what it hands over; deleting it later makes Core let go of it.
    void SetProject(BaseProject* hostKept);
    void SetAttachedProject(VoxelProject* hostKept);
    void SetPreview(Preview* hostKept);
    void ResetProjectSelection() const;
    static bool LoadFontStyles();
};
