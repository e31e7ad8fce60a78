#pragma once
// What the podium uses of the session around it. The scene objects of its own level are
// plain pointers; the narration, teleprompter, presentation, capture, menu and multiplayer
// services belong to later layers and reach the podium only through the small interfaces
// below, which the session installs. Anything left null makes the matching part of the
// podium do nothing: a button whose service is missing is pressable and has no effect.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace KZ {
class Camera;
class IMaterialFactory;
class VRWorldTransform;
}  // namespace KZ
class GeometryRenderer;
class ImageArc;
class ImageRender;
class LabelTextureFactory;
class ObjectScene;
class Preview;

// The narration player. State: 0 idle, 1 recording, 2 playing, 3 paused, 4 recording
// stopped and waiting for save or delete.
class PodiumNarration {
public:
    virtual ~PodiumNarration() = default;
    virtual int GetState() const = 0;
    virtual bool InterfacesShouldHide() const = 0;
    virtual void SaveRecording() = 0;
    virtual void DiscardRecording() = 0;
    virtual void SetHidePrompt(bool first, bool second) = 0;
    virtual void StopRecording() = 0;
    virtual void RecordWithCountdown(const std::string& name) = 0;
    virtual std::string GetTimeStampFilename() const = 0;
    virtual void Play(const std::string& name) = 0;
    virtual void PausePlaying() = 0;
    virtual void ResumePlaying() = 0;
    virtual void StopPlaying() = 0;
    virtual void SetNextTimeMultiplier(float factor) = 0;
    virtual void SetFastForwardPressed(bool pressed) = 0;
};

// The teleprompter panel and its scripts.
class PodiumTeleprompter {
public:
    virtual ~PodiumTeleprompter() = default;
    virtual bool IsShown() const = 0;
    virtual void SetShown(bool shown) = 0;
    virtual bool IsAutoScroll() const = 0;
    virtual void ToggleAutoScroll() = 0;
    virtual bool IsSingleScript() const = 0;
    virtual void SetSingleScript(bool single) = 0;
    virtual std::vector<std::string> ListScripts() const = 0;
    virtual std::string GetScriptName() const = 0;
    virtual void SetScript(const std::string& name) = 0;
    virtual bool IsAtEnd() const = 0;
    virtual void ResetScroll() = 0;
    virtual glm::vec3 GetPosition() const = 0;
    virtual void SetPosition(const glm::vec3& position) = 0;
};

// The studio (drone) camera.
class PodiumStudioCamera {
public:
    virtual ~PodiumStudioCamera() = default;
    virtual bool GetIsDroneEnabled() const = 0;
    virtual void SetDroneEnabled(bool enabled) = 0;
    virtual glm::vec3 GetDronePosition() const = 0;
    virtual void SetDronePosition(const glm::vec3& position) = 0;
};

struct PodiumServices {
    // Scene objects of the session; each must outlive the podium.
    GeometryRenderer* geometry = nullptr;
    ObjectScene* objects = nullptr;
    ImageArc* imageArc = nullptr;
    ImageRender* imageRender = nullptr;
    // Models load only with a material factory; labels render only with the label factory
    // (both need the OpenGL context).
    KZ::IMaterialFactory* materials = nullptr;
    LabelTextureFactory* labels = nullptr;
    const KZ::Camera* camera = nullptr;
    const KZ::VRWorldTransform* worldTransform = nullptr;

    // Shared: a session may hand over an adapter that lives as long as the podium.
    std::shared_ptr<PodiumNarration> narration;
    std::shared_ptr<PodiumTeleprompter> teleprompter;
    std::shared_ptr<PodiumStudioCamera> studioCamera;

    // True while VR is active (the desktop interface is shown inside VR).
    std::function<bool()> vrActive;
    // Whether the key-frame manager is capturing video.
    std::function<bool()> keyFramesCapturing;
    // The multiplayer client's connection state (2 connected, 4 paused).
    std::function<int()> multiplayerState;
    // The presentation manager: its state (1 while playing) and stopping it.
    std::function<int()> presentationState;
    std::function<void()> stopPresentation;
    // The narration library's file names in library order.
    std::function<std::vector<std::string>()> narrationFileNames;
    // A head-up notification: text and duration in milliseconds.
    std::function<void(const std::string&, int)> showNotification;
    // The flip menu's action state (the "Podium" action).
    std::function<void(const std::string&, bool)> setMenuActionState;
    // The open project's name; empty without a project.
    std::function<std::string()> projectName;
    // The session's current preview (not owned by the session's caller).
    std::function<Preview*()> getPreview;
    std::function<void(Preview*)> setPreview;
    // Makes the preview of project thumbnails that the podium owns; null makes none.
    std::function<std::unique_ptr<Preview>()> createProjectPreview;
};
