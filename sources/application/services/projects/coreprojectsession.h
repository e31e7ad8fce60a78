#pragma once
// The running session as its projects see it: Core's objects behind the project session.
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "application/core/laterobject.h"
#include "projects/projectsession.h"

class CaptureManager;
class CardManager;
class Core;
class HUD;
class KeyFrameManager;
class MenuStateMachine;
class NarrationPlayer;
class OpenProjects;
class RoomManager;
class Tablet;

class CoreProjectSession : public ProjectSession {
public:
    // Fills the engine's table of annotation and mesh formats that every opened project gets.
    explicit CoreProjectSession(Core& core);
    // Projects still alive let go of the session.
    ~CoreProjectSession() override;
    std::shared_ptr<const ProjectIO::AnnotationFormats> GetAnnotationFormats() override;
    void OnProjectCreated(BaseProject* project) override;
    void OnProjectDestroyed(const BaseProject* project) override;
    // Core is ending: every project made with this session and still alive (a host's, which
    // the host deletes later) detaches from it while Core's objects still exist.
    void DetachProjects();
    // This session for services that may outlive it (a host program's annotation managers):
    // null from DetachProjects on.
    std::shared_ptr<const std::atomic<ProjectSession*>> GetLink() const { return m_link; }
    VolumeLibrary* GetVolumeLibrary() override;
    GeometryRenderer* GetGeometryRenderer() override;
    const KZ::VRWorldTransform* GetVRWorldTransform() override;
    KZ::EventManager* GetEventManager() override;
    VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() override;
    InputManager* GetInputManager() override;
    bool HasAttachedProject() override;
    // Not answered from the VR selector yet: projects always see the desktop interface on the
    // desktop.
    bool ShouldUseVirtualDisplay() override { return false; }
    // Answered by the menu machine: whether that menu is on top.
    bool IsMenuCurrent(int menuId) override;
    void ToggleRoom() override;
    StateSync::WorldState* GetWorldState() override;
    MultiplayerClient* GetMultiplayerClient() override;
    DrawingManager* GetDrawingManager() override;
    bool GetTableMode() override;
    void PublishProjectTransform(bool attached, const glm::mat4& transform) override;
    void PublishEmptyProjectState(bool attached, const std::vector<std::string>& meshNames) override;
    void MoveTransformToFrontOfChair(ITransformation& transformation) override;
    void PushTextline(const std::string& line) override;
    bool HasProgressBar() override;
    void OpenProgressBar(const std::string& title) override;
    void UpdateProgressBar(float progress) override;
    void CloseProgressBar() override;
    void ShowNotification(const std::string& text, int milliseconds) override;
    LabelTextureFactory* GetLabelTextureFactory() override;
    ObjectScene* GetObjectScene() override;
    int GetNarrationPlayerState() override;
    KZ::Camera* GetCamera() override;
    bool IsCapturingKeyFrames() override;
    bool IsRestoringSharedCard() override;
    // Not answered from the narration player yet: projects never see a narration restoring.
    bool IsNarrationRestoringState() override { return false; }
    // The wrist menu's check boxes take the channels' new colours.
    void OnChannelColorsChanged(bool attached, const std::array<int, 4>& ids, int channelCount) override;
    KeyFrameClock* GetKeyFrameClock() override;
    // A volume menu on top of the menus rebuilds its controls; no other menu is touched.
    void RebuildShaderControls() override;
    // The key-frame manager takes the opened project's database at its step.
    void BindNarrationToDatabase(const ProjectIO::DBAccessor& database) override;
    void BindKeyFramesToDatabase(const ProjectIO::DBAccessor& database) override;
    bool RequestThumbnailCapture(int width, int height, std::function<void(const Raster&)> receiver) override;
    bool IsTabletShown() override;
    int GetTabletTab() override;
    void ShowVolumeStatistics(const std::vector<glm::vec4>& histogram, const glm::vec4& averages, float porosity,
                              const glm::mat4& channelColors) override;
    void ShowColocalization(const glm::vec2& coefficients) override;

private:
    // Core's own actions on its projects (forgetting one as it goes).
    Core& m_core;
    const OpenProjects* const m_openProjects;
    const bool m_hasWindow;
    // Made before any project and before every object below: each object is handed in once
    // Core has made them all (Core's completion step), and taken back before it goes.
    const LaterObject<VolumeLibrary> m_volumeLibrary;
    const LaterObject<GeometryRenderer> m_geometryRenderer;
    const LaterObject<KZ::VRWorldTransform> m_worldTransform;
    const LaterObject<KZ::EventManager> m_eventManager;
    const LaterObject<VoiceCmd::VoiceCommandManager> m_voiceCommands;
    const LaterObject<InputManager> m_inputManager;
    const LaterObject<MenuStateMachine> m_menuStateMachine;
    const LaterObject<RoomManager> m_room;
    const LaterObject<StateSync::WorldState> m_worldState;
    const LaterObject<MultiplayerClient> m_multiplayerClient;
    const LaterObject<DrawingManager> m_drawings;
    const LaterObject<HUD> m_hud;
    const LaterObject<LabelTextureFactory> m_labelTextures;
    const LaterObject<ObjectScene> m_objectScene;
    const LaterObject<NarrationPlayer> m_narrationPlayer;
    const LaterObject<KZ::Camera> m_camera;
    const LaterObject<KeyFrameManager> m_keyFrames;
    const LaterObject<CardManager> m_cards;
    const LaterObject<CaptureManager> m_capture;
    const LaterObject<Tablet> m_tablet;
    std::shared_ptr<const ProjectIO::AnnotationFormats> m_annotationFormats;
    std::mutex m_projectsMutex;  // guards m_projects
    std::unordered_set<BaseProject*> m_projects;
    std::shared_ptr<std::atomic<ProjectSession*>> m_link;
};

// Core's session for services that may outlive Core; null without a session.
std::shared_ptr<const std::atomic<ProjectSession*>> CoreSessionLink(const Core& core);
