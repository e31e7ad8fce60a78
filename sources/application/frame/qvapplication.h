#pragma once
// The application object: mounts the resources, builds the running application (Core and
// the application's own objects) once the window exists, runs its frames and tears it all
// down again in a fixed order.
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/fwd.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "capture/capturesource.h"
#include "kzframework/kzdepthkey.h"
#include "kzframework/kzstatus.h"
#include "kzframework/kzscreenbuffersizes.h"
#include "multiplayer/serverinfo.h"
#include "application/frame/picturesources.h"
#include "application/core/sessionobjects.h"

class BaseProject;

namespace KZ {
class ArcballController;
class Camera;
class CameraFreeFlightController;
class Model;
class RenderTarget;
namespace BasicEvents {
struct OnCharEvent;
struct OnJoystickMoveEvent;
struct OnKeyEvent;
struct OnMouseButtonEvent;
struct OnMouseMoveEvent;
struct OnScrollEvent;
}  // namespace BasicEvents
namespace VR {
class IVRBackend;
class NullVR;
}  // namespace VR
}  // namespace KZ
class AboutJSONParser;
class PanoramaMap;
class Raster;
class FxaaFilter;
class DataProvider;
class Core;
class SceneCache;
class MultiplayerServer;
class ToolchainManager;
class UsageReporter;
class VersionChecker;

class qvApplication : public CaptureSource {
public:
    qvApplication();
    // Frees what is left; OpenGL objects only while a context is current. Owned by value
    // (the driver's member), never deleted through a pointer to a base.
    ~qvApplication() override;
    // One application owns its Core, controllers and render targets: never shared.
    qvApplication(const qvApplication&) = delete;
    qvApplication& operator=(const qvApplication&) = delete;

    // Mounts the resource archive, reads "buildInfo.txt", loads the configuration and sets
    // the resource folders. False (after an error line) when the archive is missing or
    // can not be read: nothing can run without it.
    bool SetupFileSystem();
    void SetHasGlfw(bool hasGlfw) { m_hasGlfw = hasGlfw; }
    bool GetHasGlfw() const { return m_hasGlfw; }
    void SetDPI(int x, int y) { m_dpi = glm::ivec2(x, y); }
    // Where the session serves the local IPC channel (the setting QVISTOR_IPC_ADDRESS unless
    // set here; empty for none). Read by Init.
    void SetIPCAddress(const std::string& address) { m_ipcAddress = address; m_hasIPCAddress = true; }
    // A text setting the host gives, in force from the moment the settings are read.
    void OverrideStringSetting(const std::string& name, const std::string& value) {
        m_settingOverrides.emplace_back(name, value);
    }
    glm::ivec2 GetDPI() const { return m_dpi; }
    // A process that makes pictures and ends (set before Init): no splash, no voice
    // recogniser, render programs built when first drawn, capture targets made when first
    // used.
    void SetPictureOnly(bool pictureOnly) { m_pictureOnly = pictureOnly; }
    bool GetPictureOnly() const { return m_pictureOnly; }
    // Render programs built when first drawn rather than all at the start (set before Init): a
    // replayed session, whose clock steps by frames, loses nothing to a first draw's build.
    void SetProgramsOnDemand(bool onDemand) { m_programsOnDemand = onDemand; }
    // 0 on success. Runs once between frees.
    int Init();
    void InjectHWND(void* hwnd);
    // Tears the running application down; afterwards the object is as freshly constructed
    // (the build texts aside). A second call only warns.
    void Free();
    // Deletes the application's own OpenGL objects; the context must be current.
    void ReleaseGLObjects();

    // The per-frame work and the drawing of the frame.
    void Update(float seconds);
    void SetScreenViewportSize(const KZ::ScreenBufferSizes& sizes);
    const KZ::ScreenBufferSizes& GetScreenViewportSize() const { return m_screenViewport; }
    void SetVRViewportSize(const KZ::ScreenBufferSizes& sizes);
    const KZ::ScreenBufferSizes& GetVRViewportSize() const { return m_vrViewport; }
    void DrawAll();
    // While only the volumes move, the desktop view is drawn over the scene kept from the
    // motion's first frame (on by default; off draws every frame whole, as benches compare).
    void SetSceneKeeping(bool keep) {
        m_sceneKeeping = keep;
        m_lastSceneKnown = false;
    }
    // Frames drawn over a kept scene so far.
    int64_t GetKeptSceneFrames() const;

    // ---- drawing on demand (qvapplicationredraw.cpp) ------------------------------------------
    // The desktop window draws a frame only when its picture may differ from the last one
    // drawn; a headset draws every frame. Draws the frame (DrawAll) when it must and answers
    // whether it did; otherwise drops what the update collected for drawing, as DrawAll does.
    bool DrawIfChanged();
    // Something the window shows changed outside the state the frame compares (input from
    // the window or the host): the next frame draws. Any thread.
    void MarkPictureChanged() { m_pictureChanged.store(true, std::memory_order_relaxed); }
    bool IsPictureMarkedChanged() const { return m_pictureChanged.load(std::memory_order_relaxed); }
    // Blocks the open projects asked for that have not arrived: the frames that take them up
    // keep the display's pace.
    bool IsAwaitingData();
    // However still the window, a frame is drawn at least this often: a last resort, so
    // that whatever changed unseen by the comparison shows after this long at the latest.
    // Rare, since such a frame costs as much as any other.
    static constexpr double k_refreshSeconds = 15.0;

    // ---- pictures of the scene (qvapplicationoffscreen.cpp); frame thread, context current --
    // One view of the scene from the camera, `size` pixels with the given vertical field of
    // view, drawn off-screen: RGB8 (RGBA8 with `withAlpha`), rows bottom first and padded to
    // 4 bytes. Leaves the camera's projection and the view sizes at the render's; an invalid
    // raster (logged) without a window or for an empty size.
    Raster OffScreenRender(glm::ivec2 size, bool withAlpha, float fieldOfView) override;
    // A top-and-bottom stereo panorama size.x pixels wide from twelve renders of cube faces
    // ("videoCaptureMode" "Stereo for Phone": half the longitudes); the flag is not read.
    Raster OffScreenRenderStereoVR(glm::ivec2 size, bool) override;
    // The window's back buffer as drawn this frame (rows bottom first, RGB8 or RGBA8).
    Raster GrabOnScreenFrame(glm::ivec2 size, bool withAlpha) override;
    // The level 0 of the 2D texture bound to the current unit; refused (an invalid raster,
    // logged) when no texture is bound or its size is not `size`.
    virtual Raster GrabScreen(glm::ivec2 size, bool withAlpha);
    // The room from (0, 0, 1.5) as "xp.tga", "xn.tga", "yp.tga", "yn.tga", "zp.tga" and
    // "zn.tga" (k_cubeMapFaceSize square, 24-bit) in the working folder. False (logged) when a
    // file cannot be written; each file is whole or absent.
    bool GenerateCubeMap();
    static constexpr int k_cubeMapFaceSize = 512;

    // Input of the window and the host: each event goes to the receivers registered for
    // its type with Core's event manager; keys, mouse and hot keys first act here.
    void OnCharEvent(const KZ::BasicEvents::OnCharEvent& event);
    void OnJoystickMove(const KZ::BasicEvents::OnJoystickMoveEvent& event);
    void OnScrollEvent(const KZ::BasicEvents::OnScrollEvent& event);
    void OnKeyPressed(const KZ::BasicEvents::OnKeyEvent& event);
    void OnMouseMove(const KZ::BasicEvents::OnMouseMoveEvent& event);
    // The resting desktop pointer, told again to the menu that came on top this frame.
    void RepeatPointerToNewMenu();
    void OnMousePressed(const KZ::BasicEvents::OnMouseButtonEvent& event);
    void OnHotKey(int id);
    void OnIconifyEvent(bool iconified) {
        m_iconified = iconified;
        MarkPictureChanged();
    }
    void OnShow();
    bool GetIsIconified() const { return m_iconified; }
    // The mouse in view units (the window's height spans -1 to 1).
    glm::vec2 GetPointerPosition() const { return m_pointer; }

    // The lines the room's display shows for the frame being built (cleared at the start
    // of every update).
    const std::vector<std::string>& GetRoomTextLines() const { return m_roomText; }
    size_t GetRoomTextLineCount() const { return m_roomTextCount; }
    // The sky number the last scene pass applied; k_noSkyboxYet before the first.
    int32_t GetLastSkyboxId() const { return m_lastSkyboxId; }
    static constexpr int32_t k_noSkyboxYet = INT32_MIN;
    KZ::Model* GetSkybox() const { return m_skybox.get(); }
    // The back end the frame is drawn through: the VR selector's, else the desktop's own.
    KZ::VR::IVRBackend* GetVRBackend() const;
    // A headset's back end draws the frame (the desktop's own is no VR).
    bool IsVRActive() const;
    // Pixels per radian of the view drawn last (its height over its vertical angle).
    float GetPixelsPerRadian() const { return m_pixelsPerRadian; }
    // How the last frame's first two views (a headset's eyes; the desktop's one view) mapped
    // the world into clip space: where something in the room shows in the window's mirror.
    static constexpr int k_recordedViews = 2;
    glm::mat4 GetViewWorldToClip(int view) const;
    // Opens a project file (and an attached second one): false, changing nothing, when a
    // path is not a project file; false when the project cannot be opened.
    bool OpenProjectByPath(const std::string& path, const std::string& attachedPath = "", bool force = false);
    // Sends the session's project names ("\n" for none) to the room. Until the room sends them
    // back, a state from it was made before them and is not followed (for a few seconds after
    // they left, should they be lost).
    void PublishProjectNames(const std::string& main, const std::string& attached);
    // Whether OpenProjectByPath opens its projects read-only from now on: nothing of their
    // files changes (a viewer's picture of a project it must not alter).
    void SetOpenProjectsReadOnly(bool readOnly) { m_openProjectsReadOnly = readOnly; }
    bool GetOpenProjectsReadOnly() const { return m_openProjectsReadOnly; }
    // Closes the open and the attached project and returns to the start-up menu: ok, or why
    // a project's files could not be finished (see Core::CloseProjects). Ok with nothing open.
    KZ::Status CloseOpenedProject();
    // Closes any open project and shows the main menu with the project list.
    void OpenProjectList();
    // Closes the open menus and shows the help menu.
    void OpenHelpMenu();
    // The open and the attached project's frame work, and their draw into one view.
    void UpdateProjects(float seconds);
    // `sceneDepth`: what the scene drew into the depth so far (null: not described).
    void DrawProjects(int depthTexture, bool multisampled, KZ::Camera& camera, KZ::DepthKey* sceneDepth = nullptr);

    const Core& GetCore() const { return *m_core; }
    Core* GetCorePointer() const { return m_core.get(); }
    bool IsInitialised() const { return m_core != nullptr; }
    std::string GetBuildNumber() const { return m_buildText; }
    std::string GetGitDescribe() const { return m_revisionText; }
    // Core's local multiplayer server; null before Init.
    MultiplayerServer* GetLocalServer() const;
    // The room servers of the local network that answer a discovery broadcast within 300 ms
    // (the client starts its packet managers for it); empty without a session.
    std::vector<ServerInfo> DiscoverLocalServers();
    AboutJSONParser* GetAboutJSONParser() const { return m_aboutBox.get(); }
    KZ::CameraFreeFlightController* GetCameraController() const { return m_flyThrough.get(); }
    UsageReporter* GetUsageReporter() const { return m_usageReporter.get(); }
    VersionChecker* GetVersionChecker() const { return m_versionChecker.get(); }
    int GetSwapInterval() const { return 1; }
    void* GetHWND() const { return m_hwnd; }
    KZ::RenderTarget* GetCaptureTarget() const { return m_captureTarget.get(); }
    KZ::RenderTarget* GetPostProcessingTarget() const { return m_postTarget.get(); }
    uint64_t GetFrameCount() const { return m_frameCount; }

    // 0 for the build "local", else the leading number of the build text (atoi).
    static int BuildNumberFromText(const std::string& build);
    // The "BUILD: " and "GIT_DESCRIBE: " lines of a build-information text; false when the
    // text has neither (a damaged file).
    static bool ParseBuildInfo(const std::string& text, std::string& build, std::string& revision);

private:
    void ReadBuildInfo();
    void InitWindowObjects();
    void MakeCaptureTarget(glm::ivec2 size = glm::ivec2(0));
    void MakePostProcessingTarget();

    // Shows or hides the room, for this user and the others; the menus' room button follows.
    void ToggleVisibleRoom();
    void ResetCameraTransformation();
    void SetCameraTransformation(glm::vec3& offset, glm::vec3& direction);
    void SetCameraTransformation(glm::vec3& offset, glm::quat& rotation);
    void SetFOV(float left, float right, float up, float down);

    void NonGUIDraw(int depthTexture, bool multisample, bool, bool offScreen, bool captureView, float fieldOfView);
    void PreDrawGUI();
    void DrawGUI(bool drawStates, bool drawPanels);
    void DrawMonitorOnly();
    void DrawPostProcessing(bool);
    void DrawDebugGUI();
    // Empties what the frame's producers collected for drawing (also in frames that draw
    // nothing, so that nothing piles up while the window is iconified).
    void EndFrameCollectors();
    // Whether this frame must be drawn whatever its state: something in it moves on its own
    // (a session, a narration, a capture, a menu, a fade) or a headset shows it.
    bool IsPictureBusy();
    // What this frame's picture is drawn from, as far as the application can tell; unknown
    // when some part cannot say. Without `volumes`: what the scene around the volumes is
    // drawn from.
    void MakePictureKey(KZ::DepthKey& key, bool volumes = true);
    void PushRoomText(const char* line);
    // A session's steps of the frame (qvapplicationsession.cpp): the projects other users
    // opened, the projects' and meshes' moves both ways, the other users' labels.
    void FollowSharedProjects();
    void ExchangeTransforms(bool received);
    void LabelOtherUsers();
    // The room's lines about the session this machine hosts: its name and each user's
    // address, loss and name.
    void PushServerStatus(const MultiplayerServer& server);

    std::unique_ptr<KZ::RenderTarget> m_captureTarget;
    // Multisampled off-screen renders; made on the first one.
    std::unique_ptr<KZ::RenderTarget> m_sceneTarget;
    // The last panorama's sampling map, reused while the panorama's size stays.
    std::unique_ptr<PanoramaMap> m_panoramaMap;
    bool m_panoramaPhone = false;
    std::unique_ptr<KZ::RenderTarget> m_postTarget;
    void* m_hwnd = nullptr;
    std::unique_ptr<KZ::CameraFreeFlightController> m_flyThrough;
    std::unique_ptr<KZ::ArcballController> m_arcball;
    uint8_t m_debugGui = 0;
    glm::vec2 m_pointer{0.0f, 0.0f};
    // Whether the mouse has moved in the window, so that m_pointer is where it is.
    bool m_pointerKnown = false;
    uint64_t m_menuStackSeen = 0;
    KZ::ScreenBufferSizes m_vrViewport;
    KZ::ScreenBufferSizes m_screenViewport;
    std::unique_ptr<VersionChecker> m_versionChecker;
    std::unique_ptr<UsageReporter> m_usageReporter;
    glm::ivec2 m_dpi{0, 0};
    std::string m_ipcAddress;
    std::vector<std::pair<std::string, std::string>> m_settingOverrides;
    bool m_hasIPCAddress = false;
    std::shared_ptr<ToolchainManager> m_toolchains;
    std::unique_ptr<Core> m_core;
    // Core's objects, copied once it has made them (cleared by Free): the frame reads them
    // here rather than asking Core for each.
    SessionObjects m_objects;
    bool m_openProjectsReadOnly = false;
    bool m_pictureOnly = false;
    bool m_programsOnDemand = false;
    bool m_iconified = false;
    bool m_hasGlfw = false;
    std::unique_ptr<AboutJSONParser> m_aboutBox;
    std::string m_buildText;
    std::string m_revisionText;
    int32_t m_lastConnectionState = 1;
    int32_t m_lastUserId = -1;
    int32_t m_lastSkyboxId = k_noSkyboxYet;
    glm::mat4 m_narrationRotation{1.0f};
    glm::vec3 m_narrationPosition{0.0f};
    glm::mat4 m_lastDroneMatrix{1.0f};
    // The paths of the shared projects that last failed to open; empty after any other turn.
    std::string m_failedFollow;
    // The library names the projects were opened under, which are the names shared with the
    // room: two library projects with one file name differ from their own names ("sample (2)").
    struct OpenedName {
        const BaseProject* project = nullptr;
        std::string name;
    };
    OpenedName m_openedNames[2];
    // The names this user last sent to the room and when: a state that does not hold them yet
    // was sent before them and is not followed (for at most a few seconds, should they be lost).
    std::string m_publishedNames;
    int64_t m_publishedAtNs = 0;  // steady clock
    std::string SessionName(const BaseProject* project, bool attached) const;
    uint64_t m_frameCount = 0;
    std::unique_ptr<KZ::Model> m_skybox;
    // What this view's scene drew into the depth before the volumes, rebuilt each view.
    KZ::DepthKey m_sceneDepthKey;
    // The desktop view's scene kept while only the volumes move (qvapplicationscene.cpp).
    enum class SceneUse { Draw, DrawAndKeep, Over };
    SceneUse ChooseSceneUse(const KZ::Camera& camera);
    void KeepScene();
    void DrawOverKeptScene(KZ::Camera& camera);
    std::unique_ptr<SceneCache> m_sceneCache;
    double m_sceneKeptSeconds = 0.0;
    KZ::DepthKey m_sceneKey;
    KZ::DepthKey::Digest m_lastSceneDigest;
    bool m_lastSceneKnown = false;
    // The view of this frame was drawn over the kept scene, into the cache's own target.
    bool m_drawnOverKeptScene = false;
    bool m_sceneKeeping = true;
    // Drawing on demand: what the last drawn frame came from, when it was drawn, and whether
    // a volume was cast anew in it (its next frame may differ: a reduced picture is followed
    // by the full one, a block by its neighbours).
    KZ::DepthKey m_pictureKey;
    // Set with the window objects, cleared by Free.
    PictureSources m_pictureSources;
    KZ::DepthKey::Digest m_drawnPicture;
    bool m_drawnPictureKnown = false;
    bool m_lastDrawCast = true;
    double m_lastDrawSeconds = -1.0;
    std::atomic<bool> m_pictureChanged{true};
    std::unique_ptr<KZ::VR::NullVR> m_desktopVR;
    std::unique_ptr<FxaaFilter> m_fxaa;
    // Reused from frame to frame: the strings keep their storage.
    std::vector<std::string> m_roomText;
    size_t m_roomTextCount = 0;
    float m_pixelsPerRadian = 0.0f;
    glm::mat4 m_viewWorldToClip[k_recordedViews] = {glm::mat4(1.0f), glm::mat4(1.0f)};
};

// A colour 0xAARRGGBB as eight lower-case hexadecimal digits in the order red, green, blue,
// alpha (the colour tag of the text markup).
std::string argbInt2rgbaHexStr(const int& colour);
// The engine's build number for hosts that ask; always -1.
int GetBuildNumber();
// A list of DICOM files as one volume.
DataProvider OpenDICOMs(const std::vector<std::string>& files);
