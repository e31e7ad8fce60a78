#pragma once
// What the running session offers the open project: the shared world state, the volume
// library, the session-wide managers and the multiplayer client. The application hands its
// own to every project it creates; a project made without one (plain tools) talks to a
// session that has none of these. Each operation stands for one call of the project into
// the session; every session answers each one (EmptyProjectSession answers "nothing" to all),
// so the project never reaches through a null and a session cannot forget one.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace KZ {
class Camera;
class EventManager;
class VRWorldTransform;
}
namespace VoiceCmd {
class VoiceCommandManager;
}
namespace ProjectIO {
class DBAccessor;
struct AnnotationFormats;
struct ColorPointRecord;
struct AngleRecord;
struct AnchorRecord;
struct OnionSeriesRecord;
}
namespace StateSync {
class WorldState;
}
class MultiplayerClient;
class GeometryRenderer;
class ObjectScene;
class BaseProject;
class DrawingManager;
class ITransformation;
class LabelTextureFactory;
class Raster;
class VolumeLibrary;

// The session's key-frame clock (milliseconds); a playing movie moves it with its frames so
// that key-frame animations and the movie stay in step.
class KeyFrameClock {
public:
    virtual ~KeyFrameClock() = default;
    virtual int GetTime() = 0;
    // The largest end time of the key-frame tracks.
    virtual int GetEndTime() = 0;
    virtual bool GetPlayIntroSequence() = 0;
    virtual bool GetPlayKeyFrameSequence() = 0;
    virtual bool GetIsCapturing() = 0;
    virtual void SetTime(int milliseconds, bool jump) = 0;
    virtual void SetAreMenusDirty(bool first, bool second) = 0;
    // Stores the current world state into the world-state key frame at the current time; a
    // time without such a key frame stores nothing.
    virtual void StoreWorldStateKeyFrame() = 0;
    // The open project's share of a frame: playback, indicators and the pivot handle.
    virtual void Update(float seconds) = 0;
};

// What the other users of the room see of one project (the main or the attached one). −1, an
// empty text or four ids of −1 mean that nothing is shared for that value.
struct SharedProjectRole {
    int renderId = -1;
    int variant = -1;
    std::string uniforms;
    std::array<int, 4> colorIds{-1, -1, -1, -1};
    int paletteIndex = -1;
    std::string paletteName;
    // The palette raster as its binary serialisation; empty when none is shared.
    std::string paletteRaster;
    bool isMoviePlaying = false;
    int frameHzIndex = 0;
    int timepointId = 0;
};

// The shared view values a project reads back from the world state.
struct SharedProjectValues {
    SharedProjectRole main;
    SharedProjectRole attached;
    std::array<glm::vec4, 10> cutPlanes{};
    std::vector<std::pair<float, glm::vec3>> transferFunctionColors;
    std::vector<std::pair<float, float>> transferFunctionOpacity;
};

// The mesh values a project reads back from the world state, as received.
struct SharedMeshValues {
    // The world state is fed by a session, a recording or a key frame.
    bool shared = false;
    std::map<std::string, float> tagOpacities;
    float globalOpacity = 1.0f;
    std::map<std::string, glm::mat4> meshTransforms;
    float cutDistance = 0.0f;
};

class InputManager;

class ProjectSession {
public:
    virtual ~ProjectSession() = default;
    // A project made with this session was constructed, or is being destroyed: whoever
    // points at it lets go. A session that ends before its projects calls
    // BaseProject::DetachSession on each one still alive.
    virtual void OnProjectCreated(BaseProject* project) = 0;
    virtual void OnProjectDestroyed(const BaseProject* project) = 0;

    // A session without any objects, for projects made outside a running application.
    static ProjectSession& Empty();

    virtual VolumeLibrary* GetVolumeLibrary() = 0;
    virtual GeometryRenderer* GetGeometryRenderer() = 0;
    virtual const KZ::VRWorldTransform* GetVRWorldTransform() = 0;
    virtual KZ::EventManager* GetEventManager() = 0;
    virtual VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() = 0;
    // Key and button bindings; a project unbinds itself before it goes.
    virtual InputManager* GetInputManager() = 0;
    // Whether a second (attached) project is open beside the main one.
    virtual bool HasAttachedProject() = 0;
    // Whether the desktop interface is shown on the in-VR virtual display.
    virtual bool ShouldUseVirtualDisplay() = 0;
    // Shows or hides the room (the voice command "room").
    virtual void ToggleRoom() = 0;

    // ---- shared world state ------------------------------------------------------------
    // The session's shared state and the client that publishes into it; null without a
    // session. Projects read shared values and publish their own through these.
    virtual StateSync::WorldState* GetWorldState() = 0;
    virtual MultiplayerClient* GetMultiplayerClient() = 0;
    // The session's freehand strokes; opening a project clears the local user's.
    virtual DrawingManager* GetDrawingManager() = 0;
    virtual bool GetTableMode() = 0;
    virtual bool IsRestoringSharedCard() = 0;
    virtual bool IsNarrationRestoringState() = 0;
    virtual bool IsCapturingKeyFrames() = 0;

    // ---- the project's database --------------------------------------------------------
    // The annotation and mesh formats the opened projects import and export through; null
    // offers none.
    virtual std::shared_ptr<const ProjectIO::AnnotationFormats> GetAnnotationFormats() = 0;
    // The session's records that live in the opened project's database: the narration
    // player's (first of the opening's bindings) and the key frames' (the main project's
    // only, after the cut-plane colours). Without them in the session, nothing is bound.
    virtual void BindNarrationToDatabase(const ProjectIO::DBAccessor& database) = 0;
    virtual void BindKeyFramesToDatabase(const ProjectIO::DBAccessor& database) = 0;

    // ---- what other users see ----------------------------------------------------------
    virtual void PublishProjectTransform(bool attached, const glm::mat4& transform) = 0;
    // A closed project's emptied state (zero transform, no planes, annotations or plots; the
    // named meshes back to the identity).
    virtual void PublishEmptyProjectState(bool attached, const std::vector<std::string>& meshNames) = 0;
    // The values below go through the multiplayer client (straight into the local world
    // state while offline); without a client they go nowhere.
    virtual void PublishIsMoviePlaying(bool attached, bool playing);
    virtual void PublishTimepoint(bool attached, int frame);
    // The rate index travels as one byte.
    virtual void PublishFrameHz(bool attached, int index);
    virtual void PublishShaderRenderId(bool attached, int id);
    virtual void PublishShaderVariant(bool attached, int variant);
    virtual void PublishShaderUniforms(bool attached, const std::string& json);
    virtual void PublishColorIds(bool attached, const std::array<int, 4>& ids);
    virtual void PublishPaletteName(bool attached, const std::string& name);
    // Only the main project's palette raster is shared.
    virtual void PublishPaletteRaster(const Raster& raster);
    // Cut planes and the transfer function are shared once for both projects.
    virtual void PublishCutPlanes(const std::vector<glm::vec4>& planes);
    virtual void PublishTransferFunction(const std::vector<std::pair<float, glm::vec3>>& colors,
                                         const std::vector<std::pair<float, float>>& opacity);
    virtual void PublishSurfaceTagOpacities(const std::map<std::string, float>& opacities);
    // The annotations other users see: counting points and measurements (the onion series
    // publish themselves, with their digest).
    virtual void PublishAnnotations(const std::vector<ProjectIO::ColorPointRecord>& points,
                                    const std::vector<ProjectIO::AngleRecord>& angles,
                                    const std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths);
    virtual void PublishSurfaceGlobalOpacity(float opacity);
    virtual void PublishMeshTransform(bool attached, const glm::mat4& transform);
    // One mesh's own transform (the identity removes it from the shared map).
    virtual void PublishMeshTransforms(const std::string& mesh, const glm::mat4& transform);
    // False (and `values` untouched) without a world state.
    virtual bool ReadSharedMeshValues(SharedMeshValues& values);
    // Set while newly received shared settings wait to be applied; the application clears
    // it at the end of the frame.
    virtual bool IsSharedSettingsPending();
    // Everything a project reads back from the world state, as received (the project checks
    // it). False (and `values` untouched) without a world state.
    virtual bool ReadSharedProjectValues(SharedProjectValues& values);
    // The multiplayer client's connection state (0 offline .. 4 paused) and the narration
    // player's state (2 playing).
    virtual int GetMultiplayerState();
    virtual int GetNarrationPlayerState() = 0;

    // ---- session objects of later parts of the engine ----------------------------------
    // Null without a key-frame manager: the project then keeps the clock itself.
    virtual KeyFrameClock* GetKeyFrameClock() = 0;
    // The channel colours changed: the wrist menu relabels its channel boxes and the voice
    // commands learn the new colour names.
    virtual void OnChannelColorsChanged(bool attached, const std::array<int, 4>& ids, int channelCount) = 0;
    // The render or its variant changed: the volume menu rebuilds its shader controls.
    virtual void RebuildShaderControls() = 0;
    // Asks for one picture of the next drawn frame; `receiver` gets it on the frame thread.
    // False when the session cannot capture.
    virtual bool RequestThumbnailCapture(int width, int height, std::function<void(const Raster&)> receiver) = 0;
    virtual void MoveTransformToFrontOfChair(ITransformation& transformation) = 0;
    // A status line of the room display.
    virtual void PushTextline(const std::string& line) = 0;
    // The room's progress bar (automatic counting shows its progress there).
    virtual bool HasProgressBar() = 0;
    virtual void OpenProgressBar(const std::string& title) = 0;
    virtual void UpdateProgressBar(float progress) = 0;
    virtual void CloseProgressBar() = 0;

    // ---- labels and messages ----------------------------------------------------------------
    virtual void ShowNotification(const std::string& text, int milliseconds) = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() = 0;
    // The registry of pickable scene objects; null without a scene.
    virtual ObjectScene* GetObjectScene() = 0;
    // The session's camera, with which a synchronous draw renders; null without a view.
    virtual KZ::Camera* GetCamera() = 0;

    // ---- menus, tablet and plots that analysis results go to -------------------------------
    virtual bool IsMenuCurrent(int menuId) = 0;
    virtual bool IsTabletShown() = 0;
    // The tablet's tab: 0 histogram, 1 colocalisation.
    virtual int GetTabletTab() = 0;
    // Fresh statistics of the open volume for the tablet's pages: the histogram (one value
    // per channel and bin), each channel's average (-1 for none), the porosity and the
    // channels' colours (one per column); and the colocalisation of the two chosen channels.
    virtual void ShowVolumeStatistics(const std::vector<glm::vec4>& histogram, const glm::vec4& averages,
                                      float porosity, const glm::mat4& channelColors) = 0;
    virtual void ShowColocalization(const glm::vec2& coefficients) = 0;
};

// The session that has none of the objects: every answer is "nothing" (null, false, no-op).
// Projects made outside a running application talk to one (ProjectSession::Empty()); a fake
// session derives from it and answers only what its test looks at.
class EmptyProjectSession : public ProjectSession {
public:
    void OnProjectCreated(BaseProject* project) override {}
    void OnProjectDestroyed(const BaseProject* project) override {}
    VolumeLibrary* GetVolumeLibrary() override { return nullptr; }
    GeometryRenderer* GetGeometryRenderer() override { return nullptr; }
    const KZ::VRWorldTransform* GetVRWorldTransform() override { return nullptr; }
    KZ::EventManager* GetEventManager() override { return nullptr; }
    VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() override { return nullptr; }
    InputManager* GetInputManager() override { return nullptr; }
    bool HasAttachedProject() override { return false; }
    bool ShouldUseVirtualDisplay() override { return false; }
    void ToggleRoom() override {}
    StateSync::WorldState* GetWorldState() override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() override { return nullptr; }
    DrawingManager* GetDrawingManager() override { return nullptr; }
    bool GetTableMode() override { return false; }
    bool IsRestoringSharedCard() override { return false; }
    bool IsNarrationRestoringState() override { return false; }
    bool IsCapturingKeyFrames() override { return false; }
    std::shared_ptr<const ProjectIO::AnnotationFormats> GetAnnotationFormats() override { return nullptr; }
    void BindNarrationToDatabase(const ProjectIO::DBAccessor& database) override {}
    void BindKeyFramesToDatabase(const ProjectIO::DBAccessor& database) override {}
    void PublishProjectTransform(bool attached, const glm::mat4& transform) override {}
    void PublishEmptyProjectState(bool attached, const std::vector<std::string>& meshNames) override {}
    int GetNarrationPlayerState() override { return 0; }
    KeyFrameClock* GetKeyFrameClock() override { return nullptr; }
    void OnChannelColorsChanged(bool attached, const std::array<int, 4>& ids, int channelCount) override {}
    void RebuildShaderControls() override {}
    bool RequestThumbnailCapture(int width, int height, std::function<void(const Raster&)> receiver) override {
        return false;
    }
    void MoveTransformToFrontOfChair(ITransformation& transformation) override {}
    void PushTextline(const std::string& line) override {}
    bool HasProgressBar() override { return false; }
    void OpenProgressBar(const std::string& title) override {}
    void UpdateProgressBar(float progress) override {}
    void CloseProgressBar() override {}
    void ShowNotification(const std::string& text, int milliseconds) override {}
    LabelTextureFactory* GetLabelTextureFactory() override { return nullptr; }
    ObjectScene* GetObjectScene() override { return nullptr; }
    KZ::Camera* GetCamera() override { return nullptr; }
    bool IsMenuCurrent(int menuId) override { return false; }
    bool IsTabletShown() override { return false; }
    int GetTabletTab() override { return -1; }
    void ShowVolumeStatistics(const std::vector<glm::vec4>& histogram, const glm::vec4& averages, float porosity,
                              const glm::mat4& channelColors) override {}
    void ShowColocalization(const glm::vec2& coefficients) override {}
};
