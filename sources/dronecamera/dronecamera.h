#pragma once
// The drone ("studio") camera: a virtual camera floating in the room that films the user
// for narrations, videos and the desktop window. While on it takes over the main camera
// every frame, keeps a capture receiver installed so that an off-screen frame is rendered
// from it, shows its model and the last captured frame on a small mirror panel behind it,
// and draws the local user's face so the user is seen in its picture.
// Frame thread only (the mirror upload makes OpenGL calls).
#include <functional>
#include <memory>
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzscreenbuffersizes.h"

namespace KZ {
class Camera;
class IMaterialFactory;
class RenderTarget;
class SceneNode;
class VRWorldTransform;
}  // namespace KZ
class CaptureManager;
class DiscardCaptureReceiver;
class GeometryRenderer;
class ImagePanel;
class ImageRender;

class DroneCamera {
public:
    // What the drone reaches of the session. Any member may be empty: the step that needs it
    // is skipped (no project, no narration running, offline, no key-frame capture...).
    struct Services {
        KZ::Camera* camera = nullptr;
        KZ::VRWorldTransform* worldTransform = nullptr;
        GeometryRenderer* geometry = nullptr;
        ImageRender* images = nullptr;
        CaptureManager* capture = nullptr;
        KZ::IMaterialFactory* materialFactory = nullptr;
        // The open project's volume centre in the room; false without a project.
        std::function<bool(glm::vec3&)> projectCentre;
        // The volume renderer's head position of the open project.
        std::function<void(const glm::vec3&)> setFakeHeadPosition;
        std::function<bool()> isKeyFrameCapturing;
        // 0 idle, 1 recording, 2 playing, 3 paused, 4 waiting for save or delete.
        std::function<int()> narrationState;
        // 0 offline, 1 started, 2 connected, 3 recording, 4 paused.
        std::function<int()> multiplayerState;
        // The shared view record's head transform of user slot 0.
        std::function<glm::mat4()> firstSlotHead;
        std::function<bool(glm::vec3&)> getTeleprompterPosition;
        std::function<void(const glm::vec3&)> setTeleprompterPosition;
        // Voice amplitudes (0 to 32767): a user slot's, and the microphone capture's.
        std::function<int(int)> userAmplitude;
        std::function<int()> captureAmplitude;
        // Whether the local user has an avatar model.
        std::function<bool()> hasUserAvatar;
    };

    static constexpr float k_tooCloseDistance = 0.4f;
    static constexpr int k_mirrorLayer = 2;
    static constexpr int k_defaultCaptureWidth = 870;
    static constexpr int k_defaultCaptureHeight = 546;

    explicit DroneCamera(Services services);
    // Keeps the position for the next run and saves the configuration.
    ~DroneCamera();
    DroneCamera(const DroneCamera&) = delete;
    DroneCamera& operator=(const DroneCamera&) = delete;

    void Update();

    // Null when the camera model could not be loaded.
    KZ::SceneNode* GetNode() const { return m_node.get(); }
    bool GetIsDroneEnabled() const { return m_enabled; }
    // Switching on is refused while a key-frame capture runs.
    void SetDroneEnabled(bool on);
    // The next update switches the drone on (unless a key-frame capture runs).
    void SetShouldEnableDrone() { m_shouldEnable = true; }
    glm::vec3 GetDronePosition() const { return m_position; }
    // Moves the drone (a position that is not finite is refused) and carries the
    // teleprompter so that it keeps its place relative to the drone's view.
    void SetDronePosition(const glm::vec3& position);
    glm::vec3 GetFocusPoint() const { return m_focus; }
    // A point that is not finite is refused.
    void SetFocusPoint(const glm::vec3& focus);
    int GetFocusMode() const { return m_focusMode; }
    // 1 looks at the open project's centre; any other value at the user.
    void SetFocusMode(int mode);
    glm::mat4 GetTransform() const;
    void SetCaptureSize(const KZ::ScreenBufferSizes& size);
    const KZ::ScreenBufferSizes& GetCaptureSize() const { return m_captureSize; }
    std::shared_ptr<DiscardCaptureReceiver> GetCaptureReceiver() const { return m_receiver; }
    float GetAvatarMouthOpen() const { return m_avatarMouthOpen; }
    bool GetShouldDrawAvatarMesh() const { return m_shouldDrawAvatarMesh; }
    // Where the local avatar is drawn while GetShouldDrawAvatarMesh holds.
    const glm::mat4& GetAvatarHead() const { return m_avatarHead; }
    bool GetIsTooClose() const { return m_tooClose; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }

private:
    // The first panel of the mirror layer; null when there is none.
    ImagePanel* Mirror() const;
    bool IsKeyFrameCapturing() const;
    void InstallReceiver();
    void DrawLocalFace(int multiplayer, bool playing, bool recording);
    // Puts the last captured frame on the mirror; false when there was none to show.
    bool UploadLastCapture(ImagePanel& mirror);

    Services m_services;
    glm::vec3 m_position{0.0f};
    glm::vec3 m_focus{0.0f, 0.0f, 2.0f};
    glm::vec3 m_savedFocus{0.0f, 0.0f, 2.0f};
    glm::vec3 m_savedPosition{0.0f};
    int m_focusMode = 0;
    bool m_enabled = false;
    float m_avatarMouthOpen = 0.0f;
    glm::mat4 m_avatarHead{1.0f};
    bool m_captureSizeChanged = false;
    bool m_tooClose = false;
    bool m_shouldEnable = false;
    bool m_shouldDrawAvatarMesh = false;
    std::pair<bool, bool> m_menusDirty{true, true};
    KZ::ScreenBufferSizes m_captureSize;
    std::shared_ptr<DiscardCaptureReceiver> m_receiver;
    std::unique_ptr<KZ::RenderTarget> m_mirrorTarget;
    std::unique_ptr<KZ::SceneNode> m_node;
    // The horizontal left of the last frame: looking straight up or down keeps it.
    glm::vec3 m_lastLeft{-1.0f, 0.0f, 0.0f};
};
