// The meeting room's display (its text log and progress bar with the host's notification
// objects), the curved virtual display with its hit record and screen sizes, the desktop
// and VR mode selector, the studio drone camera and the exhibit-mode screen saver. Core owns
// one of each; the host reaches them through the Core.
%{
#include "bindings/annotationexports.h"
#include "bindings/vrexports.h"
#include "kzframework/kzscreenbuffersizes.h"
#include "menustates/vrselector.h"
#include "roommanager/roommanager.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguitypes.h"
#include "virtualdisplay/virtualdisplay.h"
%}

%feature("novaluewrapper") MenuViewIntersection;
%feature("novaluewrapper") InteractivePointPtr;
%newobject VRSelector::GetVR;
%feature("novaluewrapper") KZ::GUIScreen;
%newobject DroneCamera::GetCaptureReceiver;

namespace KZ {
struct ScreenBufferSizes {
    ScreenBufferSizes();
    ~ScreenBufferSizes();
    int m_framebufferWidth;
    int m_framebufferHeight;
    int m_windowWidth;
    int m_windowHeight;
};
}

// A ray's hit on the display: zeros when nothing is hit.
struct MenuViewIntersection {
    MenuViewIntersection();
    ~MenuViewIntersection();
    float distance;
    glm::vec2 normalizedPosition;
    int view;
    int id;
};

// ---- the meeting room ------------------------------------------------------------------------
// Core's own room is reached through Core_GetRoom; a host may build one of its own, which it
// initialises with a Core and deletes on the frame thread.
%nodefaultctor RoomManager;
%nodefaultdtor RoomManager;
class RoomManager {};
%newobject RoomManager::GetMaxWalkingArea;
%newobject RoomManager::GetMinWalkingArea;
%extend RoomManager {
    RoomManager() { return new RoomManager(); }
    ~RoomManager() { QvBindings::DeleteRoom($self); }
    // Loads the room's models, shaders and screen, wired to the Core's session.
    void Init(Core* core) { QvBindings::InitRoom(*$self, core); }
    void Update(float seconds) { $self->Update(seconds); }
    // The room keeps the host's objects without owning them; null removes one.
    void SetProgressBarCallback(CSharpCallback* callback) { QvBindings::SetProgressBarCallback(*$self, callback); }
    void SetUpdateProgressBarCallback(CSharpCallback* callback) { QvBindings::SetUpdateProgressBarCallback(*$self, callback); }
    void SetCloseProgressBarCallback(CSharpCallback* callback) { QvBindings::SetCloseProgressBarCallback(*$self, callback); }
    void OpenProgressBar(const std::string& title) { $self->OpenProgressBar(title); }
    void UpdateProgressBar(float progress) { $self->UpdateProgressBar(progress); }
    void CloseProgressBar() { $self->CloseProgressBar(); }
    bool HasProgressBar() { return $self->HasProgressBar(); }
    // The picture goes to the room's screen (one plane, at most 4096 pixels a side); the
    // short forms keep no slide and report the progress -1.
    void DisplayOffscreenCapture(Raster picture, float progress) { QvBindings::DisplayOffscreenCapture(*$self, picture, progress); }
    void DisplayOffscreenCapture(Raster picture) { QvBindings::DisplayOffscreenCapture(*$self, picture, -1.0f); }
    void DisplayRaster(Raster picture, bool keep) { QvBindings::DisplayRaster(*$self, picture, keep); }
    void DisplayRaster(Raster picture) { QvBindings::DisplayRaster(*$self, picture, false); }
    void DisplaySlideRaster() { QvBindings::DisplaySlideRaster(*$self); }
    void ClearFrameBuffer() { QvBindings::ClearFrameBuffer(*$self); }
    void UpdateDisplayContent() { QvBindings::UpdateDisplayContent(*$self); }
    // The host's text goes to the display's log as it is, only "%%" made "%": never read as
    // a format.
    void PushTextline(const char* text) { QvBindings::PushTextline(*$self, text); }
    void SetDisplayState(int state) { $self->SetDisplayState(state); }
    void SetRoomVisibleState(bool visible) { $self->SetRoomVisibleState(visible); }
    int GetRoomVisibilityState() { return int($self->GetRoomVisibilityState()); }
    void SetBrightness(float brightness) { $self->SetBrightness(brightness); }
    void HideWindows(bool hide) { $self->HideWindows(hide); }
    void KeepFloorAndTV(bool keep) { $self->KeepFloorAndTV(keep); }
    bool GetKeepTVandFloor() { return $self->GetKeepTVandFloor() != 0; }
    KZ::SceneNode* GetNode() { return $self->GetNode(); }
    // The furniture trees (engine-owned; null when they did not load or before Init).
    KZ::SceneNode* GetTable() { return $self->GetTable(); }
    KZ::SceneNode* GetRoundTable() { return $self->GetRoundTable(); }
    KZ::SceneNode* GetChair() { return $self->GetChair(); }
    // 0 to 12 chairs; the table modes 0 (none), 1 (conference), 2 (round), 3 (two chairs).
    // The chairs are laid out by the next Update.
    int GetChairCount() { return $self->GetChairCount(); }
    void SetChairCount(int count) { QvBindings::SetChairCount(*$self, count); }
    int GetTableMode() { return $self->GetTableMode(); }
    void SetTableSeating(int mode) { QvBindings::SetTableSeating(*$self, mode); }
    // The room's own vector of the laid-out chairs' matrices, valid until its next Update (no
    // host class: a C host reads the std::vector's first and end pointers, 64 bytes a matrix).
    std::vector< glm::mat4 >* GetChairTransforms() { return QvBindings::ChairTransformsOf(*$self); }
    glm::vec3 GetMaxWalkingArea() { return $self->GetMaxWalkingArea(); }
    glm::vec3 GetMinWalkingArea() { return $self->GetMinWalkingArea(); }
    void SetHighlightedChair(bool on, const glm::mat4& transform) { $self->SetHighlightedChair(on, transform); }
    void SetSelectedChairTransform(glm::mat4 transform) { $self->SetSelectedChairTransform(transform); }
    void MoveTransformToFrontOfChair(ITransformation* transformation) { QvBindings::MoveTransformToFrontOfChair(*$self, transformation); }
    // The chairs (highlighted ones first) drawn for the camera.
    void RenderNodes(KZ::Camera* camera) { QvBindings::RenderNodes(*$self, camera); }
}

// ---- the virtual display ---------------------------------------------------------------------
class VirtualDisplay {
public:
    VirtualDisplay();
    virtual ~VirtualDisplay();
};
%extend VirtualDisplay {
    // The kind's 8-bit view mask: 0 gives 1, 1 gives 2, 2 gives 28, 3 gives 32, any other 0.
    static int GetMask(int kind) { return int(VirtualDisplay::GetMask(kind)); }
    // Stored only: the views are sized by the display's own operations.
    void SetScreenSize(const KZ::ScreenBufferSizes& sizes) { $self->SetScreenSize(sizes); }
    int GetMode() { return $self->GetMode(); }
    void SetMode(int mode) { $self->SetMode(mode); }
    glm::ivec2 GetDPI() { return $self->GetDPI(); }
    bool IsViewVisible(int view) { return $self->IsViewVisible(view); }
    void SetViewVisible(int view, bool visible) { $self->SetViewVisible(view, visible); }
    void SetEnabled(bool enabled) { $self->SetEnabled(enabled); }
    bool GetIsLocationLocked() { return $self->GetIsLocationLocked(); }
    void SetIsLocationLocked(bool locked) { $self->SetIsLocationLocked(locked); }
    bool ResetPosition() { return $self->ResetPosition(); }
    int GetTransitionState() { return $self->GetTransitionState(); }
    bool HasHandleMenu() { return $self->HasHandleMenu(); }
    void StartTransitionToDedicatedMode() { $self->StartTransitionToDedicatedMode(); }
    void StartTransitionToNormalMode() { $self->StartTransitionToNormalMode(); }
    void TrigerFadeOut() { $self->TrigerFadeOut(); }
    void Update(float seconds) { $self->Update(seconds); }
    void CursorDown(MenuViewIntersection hit) { $self->CursorDown(hit); }
    void CursorMove(MenuViewIntersection hit) { $self->CursorMove(hit); }
    void CursorUp(MenuViewIntersection hit) { $self->CursorUp(hit); }
    void ReleaseCursor(int id) { $self->ReleaseCursor(id); }
    void HideCursor(int id) { $self->HideCursor(id); }
    int GetPrevIntersection(int id) { return $self->GetPrevIntersection(id); }
    void SetRadialTransform(glm::mat4& transform, bool isRight) { $self->SetRadialTransform(transform, isRight); }
    glm::mat4 GetRadialTransform(bool isRight) { return $self->GetRadialTransform(isRight); }
    void SetActiveRadialSections(bool isRight, int sections) { $self->SetActiveRadialSections(isRight, unsigned(sections)); }
    void SetSelectedRadial(int section, bool isRight) { $self->SetSelectedRadial(section, isRight); }
    void StartScaleTimer(bool isRight) { $self->StartScaleTimer(isRight); }
    void ChangeWristMenuWidthHeight(float scale) { $self->ChangeWristMenuWidthHeight(scale); }
    glm::mat4 GetHandleObjectTransfrom() { return $self->GetHandleObjectTransfrom(); }
    void SetHandleObjectTransform(const glm::mat4& transform) { $self->SetHandleObjectTransform(transform); }
    // The grab handle of a scene (an onion series' handle, say) becomes the display's handle.
    void SetHandleObject(InteractivePointPtr handle) { QvBindings::SetHandleObject(*$self, handle); }
    glm::mat4 GetProjectionMatrix(int view) { return $self->GetProjectionMatrix(view); }
    // The band mesh, programs, view targets and handle model; the handle's materials come from
    // `materials` (null: the loader's own). The session handle is not consulted.
    void Init(Core* core, KZ::IMaterialFactory* materials, int columns, int rows, glm::vec2 mainSize, float mainAngle, glm::ivec2 dpi) { $self->Init(columns, rows, mainSize, mainAngle, dpi, materials); }
    // The two controllers whose rays drive the cursors.
    void SetControllers(KZ::VR::IControllerPtr right, KZ::VR::IControllerPtr left) { $self->SetControllers(right, left); }
    MenuViewIntersection GetIntersection(KZ::VR::IControllerPtr controller, bool menuOpen) { return $self->GetIntersection(controller, menuOpen); }
    MenuViewIntersection GetIntersection(KZ::VR::IControllerPtr controller) { return $self->GetIntersection(controller, true); }
    MenuViewIntersection GetIntersection(glm::vec3 origin, glm::vec3 direction, int id) { return $self->GetIntersection(origin, direction, id); }
    // A view outside 0 to 7 binds nothing and has no frame buffer.
    void Bind(int view) { $self->Bind(view); }
    void UnBind() { $self->UnBind(); }
    void DrawCursor(int view) { $self->DrawCursor(view); }
    void Draw(KZ::Camera* camera, bool menuOpen) { $self->Draw(camera, menuOpen); }
    KZ::RenderTarget* GetFrameBuffer(int view) { return $self->GetFrameBuffer(view); }
    KZ::GUIScreen GetSurface(int view) { return $self->GetSurface(view); }
}

// ---- the desktop and VR mode selector --------------------------------------------------------
%nodefaultctor VRSelector;
class VRSelector {
public:
    virtual ~VRSelector();
};
%extend VRSelector {
    // Wired to the Core's session as the Core wires its own.
    VRSelector(Core* core) { return QvBindings::NewVRSelector(core); }
    // 0 the desktop, 1 the device choice, 2 and 3 a headset back end.
    // Loads the selector panel and joins the event channels; the menus and the tool chain are
    // kept (null events: no channel is joined).
    void Init(KZ::EventManager* events, MenuStateMachine* menus, QvBindings::ToolchainHandle toolchain) {
        QvBindings::InitVRSelector(*$self, events, menus, toolchain);
    }
    bool TrySetState(int state) { return $self->TrySetState(state); }
    int GetCurrentState() { return $self->GetCurrentState(); }
    std::shared_ptr< KZ::VR::IVRBackend >* GetVR() { return new std::shared_ptr< KZ::VR::IVRBackend >($self->GetVR()); }
    void Update(KZ::ScreenBufferSizes& sizes, glm::vec2 position, float seconds) { $self->Update(sizes, position, seconds); }
    void Draw() { $self->Draw(); }
    bool GetFullscreen() { return $self->GetFullscreen(); }
    void SetFullscreen(bool on) { $self->SetFullscreen(on); }
    bool GetIsHidden() { return $self->GetIsHidden(); }
    void SetIsHidden(bool hidden) { $self->SetIsHidden(hidden); }
    void SetVrOffTimer(float seconds) { $self->SetVrOffTimer(seconds); }
    bool ShouldUseHeadTrackedPointer() { return $self->ShouldUseHeadTrackedPointer(); }
    bool ShouldUseVirtualDisplay() { return $self->ShouldUseVirtualDisplay(); }
    // The selector's own receivers of the mouse and menu-event channels.
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseButtonEvent& event) { $self->EventReceiver_OnEvent(event); }
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseMoveEvent& event) { $self->EventReceiver_OnEvent(event); }
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIAction& event) { $self->EventReceiver_OnEvent(event); }
}

// ---- the studio drone camera ----------------------------------------------------------------
%extend DroneCamera {
    void Update() { $self->Update(); }
    KZ::SceneNode* GetNode() { return $self->GetNode(); }
    bool GetIsDroneEnabled() { return $self->GetIsDroneEnabled(); }
    void SetDroneEnabled(bool on) { $self->SetDroneEnabled(on); }
    // The drone comes on at its next update.
    void SetShouldEnableDrone() { $self->SetShouldEnableDrone(); }
    glm::vec3 GetDronePosition() { return $self->GetDronePosition(); }
    void SetDronePosition(const glm::vec3& position) { $self->SetDronePosition(position); }
    glm::vec3 GetFocusPoint() { return $self->GetFocusPoint(); }
    void SetFocusPoint(glm::vec3 focus) { $self->SetFocusPoint(focus); }
    int GetFocusMode() { return $self->GetFocusMode(); }
    void SetFocusMode(int mode) { $self->SetFocusMode(mode); }
    glm::mat4 GetTransform() { return $self->GetTransform(); }
    void SetCaptureSize(KZ::ScreenBufferSizes size) { $self->SetCaptureSize(size); }
    // A new shared handle of the drone's capture receiver (null before it has one).
    std::shared_ptr< CaptureReciever >* GetCaptureReceiver() { return QvBindings::NewReceiverHandle($self->GetCaptureReceiver()); }
    float GetAvatarMouthOpen() { return $self->GetAvatarMouthOpen(); }
    bool GetShouldDrawAvatarMesh() { return $self->GetShouldDrawAvatarMesh(); }
    std::pair< bool,bool > GetAreMenusDirty() { return $self->GetAreMenusDirty(); }
    void SetAreMenusDirty(std::pair< bool,bool > dirty) { $self->SetAreMenusDirty(dirty); }
}

// ---- the exhibit-mode screen saver ----------------------------------------------------------
%extend ScreenSaver {
    // Switching exhibit mode on makes the stored tool chain select its default tools and hides
    // the display's side views.
    void SetIsExhibitMode(bool on) { $self->SetIsExhibitMode(on); }
    // Keeps a share of the tool chain.
    void SetToolchain(QvBindings::ToolchainHandle toolchain) { QvBindings::SetToolchain(*$self, toolchain); }
    bool GetIsExhibitMode() { return $self->GetIsExhibitMode(); }
    bool GetIsScreenSaverOn() { return $self->GetIsScreenSaverOn(); }
    void Update(float seconds) { $self->Update(seconds); }
}
