#pragma once
// The presenter's desk in VR: a half ring in front of the user with twenty pressable
// buttons on three arcs, labels and arrow icons, and drag handles for the podium, the
// teleprompter and the studio camera. From it the presenter records, accepts, deletes and
// plays narrations, steps through scripts and slides, and switches between the recorder and
// the viewer mode. Frame thread only.
#include <memory>
#include <string>
#include <unordered_map>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "podium/podiumservices.h"

namespace KZ {
class Model;
class SceneNode;
class Texture;
}  // namespace KZ
class InteractiveSphere;
class PodiumButton;
class Preview;
class StaticInteractiveSphere;

namespace PodiumMode {
enum : int { Viewer = 0, Recorder = 1 };
}

class Podium {
public:
    // The object-registry group of the podium's spheres and handles.
    static constexpr const char* k_objectGroup = "Default";

    explicit Podium(const PodiumServices& services);
    ~Podium();
    Podium(const Podium&) = delete;
    Podium& operator=(const Podium&) = delete;

    // Once per frame with the frame time in seconds.
    void Update(float dt);
    // Draws the ring and the buttons for one view.
    void NonGUIDraw(KZ::Model& renderer);

    int GetMode() const { return m_mode; }
    void SetMode(int mode);
    bool GetIsShown() const { return m_shown; }
    void SetIsShown(bool shown) { m_shown = shown; }
    KZ::SceneNode* GetPlayButtonModel() const { return m_playButtonModel.get(); }
    // The session preview that was current when the podium was built.
    Preview* GetPreview() const { return m_corePreview; }
    Preview* GetProjectPreview() const { return m_projectPreview.get(); }

    void SetLeftHandPosition(const glm::vec3& position) { m_leftHandPosition = position; }
    void SetLeftHandMatrix(const glm::mat4& matrix) { m_leftHandMatrix = matrix; }
    void SetRightHandPosition(const glm::vec3& position) { m_rightHandPosition = position; }
    void SetRightHandMatrix(const glm::mat4& matrix) { m_rightHandMatrix = matrix; }

    // Services installed after construction (objects the session makes later).
    PodiumServices& Services() { return m_services; }

    // The button of `key` (null for an unknown key).
    PodiumButton* GetButton(const std::string& key) const;
    const std::unordered_map<std::string, std::unique_ptr<PodiumButton>>& GetButtons() const { return m_buttons; }
    const std::shared_ptr<InteractiveSphere>& GetPodiumHandle() const { return m_podiumHandle; }
    const std::shared_ptr<InteractiveSphere>& GetTeleprompterHandle() const { return m_teleprompterHandle; }
    const std::shared_ptr<InteractiveSphere>& GetStudioCameraHandle() const { return m_studioCameraHandle; }
    const std::shared_ptr<StaticInteractiveSphere>& GetResumeButton() const { return m_resumeButton; }
    KZ::SceneNode* GetRingModel() const { return m_ringModel.get(); }
    KZ::SceneNode* GetButtonModel() const { return m_buttonModel.get(); }
    const glm::vec3& GetForward() const { return m_forward; }
    const glm::vec3& GetPosition() const { return m_position; }
    const glm::vec2& GetOffset() const { return m_offset; }
    bool GetSlidesShown() const { return m_slidesShown; }

    // Every button invisible and unpressable, the ring hidden, the handles disabled.
    void HideAll();
    void DrawIcon(const std::shared_ptr<KZ::Texture>& texture, float angle, float radius);
    void DrawLabel(const std::shared_ptr<KZ::Texture>& texture, float angle, float radius, float height,
                   const glm::ivec2& extent);
    void DrawArcLabel(const std::shared_ptr<KZ::Texture>& texture, float angle, float radius, const glm::ivec2& extent) {
        DrawLabel(texture, angle, radius, 0.05f, extent);
    }

    // The longer button actions.
    void ToggleRecording();
    void TogglePlay();
    void PreviousScript();
    void NextScript();
    void ToggleAutoScroll();

private:
    enum Label { ScriptsLabel, SlidesLabel, MoveTeleprompterLabel, MoveStudioCameraLabel, MovePodiumLabel, ResumeLabel, LabelCount };

    void CreateButtons();
    void InstallActions();
    void SetButtonShown(const char* key, bool shown);
    void SetButtonColor(const char* key, const glm::vec4& colour);
    void SetButtonLabel(const char* key, const std::string& text);
    int NarrationState() const;
    Preview* CurrentPreview() const;
    void SetPreviewVisible(bool visible) const;
    // The arc basis of the billboards: right, forward and up of the podium.
    void ArcBasis(glm::vec3& c0, glm::vec3& c1, glm::vec3& c2) const;
    // Moves the teleprompter or the studio camera by its handle, used as a joystick.
    void DriveHandle(InteractiveSphere& handle, const glm::vec3& anchor, float dt, bool teleprompter);
    void QueueHandleSphere(const glm::vec3& position);
    void UpdatePaused();

    std::unique_ptr<KZ::SceneNode> m_buttonModel;
    PodiumServices m_services;
    std::unordered_map<std::string, std::unique_ptr<PodiumButton>> m_buttons;
    std::shared_ptr<InteractiveSphere> m_podiumHandle;
    std::shared_ptr<InteractiveSphere> m_teleprompterHandle;
    std::shared_ptr<InteractiveSphere> m_studioCameraHandle;
    std::shared_ptr<StaticInteractiveSphere> m_resumeButton;
    glm::vec3 m_forward{0.0f};
    glm::vec3 m_right{0.0f};
    glm::vec3 m_position{0.0f};
    glm::vec3 m_leftHandPosition{0.0f};
    glm::mat4 m_leftHandMatrix{1.0f};
    glm::vec3 m_rightHandPosition{0.0f};
    glm::mat4 m_rightHandMatrix{1.0f};
    std::shared_ptr<KZ::Texture> m_labels[LabelCount];
    std::shared_ptr<KZ::Texture> m_previousIcon;
    std::shared_ptr<KZ::Texture> m_nextIcon;
    glm::ivec2 m_labelExtents[LabelCount];
    bool m_slidesShown = false;
    std::unique_ptr<KZ::SceneNode> m_ringModel;
    std::unique_ptr<KZ::SceneNode> m_playButtonModel;
    glm::vec2 m_offset{0.0f};
    int m_mode = PodiumMode::Recorder;
    // Owned by the session, never by the podium.
    Preview* m_corePreview = nullptr;
    // Owned by the podium alone, whether or not it is the session's current preview.
    std::unique_ptr<Preview> m_projectPreview;
    bool m_shown = false;
    // The arc basis and fixed-location state of the frame being built.
    bool m_fixedLocation = false;
    glm::mat4 m_rotation{1.0f};
};
