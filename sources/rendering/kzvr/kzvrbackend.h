#pragma once
// The interface through which the engine renders every frame: exactly one back end (the
// desktop, or a headset runtime) owns the view targets, reports head and controller poses,
// delivers controller events to one listener, presents the views and mirrors the headset
// image into the window. Frame thread only; no back end locks anything.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzscreenbuffersizes.h"
#include "rendering/kzvr/kzvrcontroller.h"

namespace KZ {
namespace VR {

enum HeadsetKind : int32_t { HeadsetHTC = 0, HeadsetOculus = 1, HeadsetWindowsMR = 2, HeadsetOther = 3 };
enum TrackingSpace : int32_t { TrackingStanding = 0, TrackingSeated = 1, TrackingRaw = 2 };
// Button indices of the listener calls.
enum Button : int32_t {
    ButtonMenu = 0,
    ButtonUnused = 1,
    ButtonGrip = 2,
    ButtonPad = 3,
    ButtonTrigger = 4,
    ButtonUnmapped = 5,
};
constexpr int k_buttonCount = 5;
// Button state bits.
constexpr int k_buttonTouched = 1;
constexpr int k_buttonPressed = 2;

// Tracking space (y up) into engine space (z up): (x, y, z) becomes (x, -z, y).
extern const glm::mat4 k_trackingToWorld;

struct ViewInfo {
    int32_t m_width = 0;
    int32_t m_height = 0;
    glm::mat4 m_orientation{1.0f};
    glm::vec3 m_position{0.0f};
    // Tangents of the frustum half-angles, all non-negative.
    float m_left = 0.0f;
    float m_right = 0.0f;
    float m_up = 0.0f;
    float m_down = 0.0f;
};

// Receives controller events. `controller` is the hand whose button changed, `other` the
// other hand; either may be empty.
class InputListener {
public:
    virtual void OnButtonPress(IControllerPtr controller, IControllerPtr other, int button) = 0;
    virtual void OnButtonUnpress(IControllerPtr controller, IControllerPtr other, int button) = 0;
    virtual void OnButtonTouch(IControllerPtr controller, IControllerPtr other, int button) = 0;
    virtual void OnButtonUntouch(IControllerPtr controller, IControllerPtr other, int button) = 0;
    // Sets the hand flag of `right` and clears that of `left`.
    virtual void OnControllersChanged(const std::list<IControllerPtr>& devices, IControllerPtr left,
                                      IControllerPtr right) = 0;

protected:
    ~InputListener() = default;
};

class IVRBackend {
public:
    virtual ~IVRBackend() = default;

    // Starts the runtime; the sizes are the desktop window's (0, 0 from the selector).
    virtual bool Init(int width, int height) = 0;
    virtual bool IsReady() = 0;
    virtual void CreateViewTargets() = 0;
    virtual void BeginView(int view, ViewInfo& info) = 0;
    virtual void EndView(int view) = 0;
    virtual void EndViewScaled(int view, int factor) { EndView(view); }
    virtual uint32_t GetDepthTexture(int view) = 0;
    virtual void SetViewportSize(const ScreenBufferSizes& sizes) {}
    virtual void RefreshMultisampling() = 0;
    virtual int GetViewCount() = 0;
    virtual glm::vec3 GetHeadPosition() = 0;
    // dt in seconds.
    virtual void Update(float dt) = 0;
    virtual void EndFrame(const ScreenBufferSizes& window) = 0;
    virtual void PollEvents(InputListener& listener) = 0;
    virtual const std::list<IControllerPtr>& GetDevices() = 0;
    virtual int GetTrackingSpace() = 0;
    virtual bool IsMultisampled() { return false; }
    virtual void SetSplitEye(bool split) {}
    virtual bool GetSplitEye() { return false; }
    virtual void BindViewTarget() {}
    virtual int GetHeadsetKind() = 0;
    virtual std::string GetControllerModel(bool right) { return ""; }
    virtual bool IsHeadsetWorn() { return false; }
    // False when CreateViewTargets could not build every view target; the selection then
    // falls back to the desktop instead of rendering into targets that do not exist.
    virtual bool HasViewTargets() { return true; }
};

using IVRBackendPtr = std::shared_ptr<IVRBackend>;

// What the two headset back ends share: two views, the runtime's tracked devices, and the
// window's mirror showing both eyes or one.
class HeadsetBackend : public IVRBackend {
public:
    void RefreshMultisampling() override {}
    int GetViewCount() override { return 2; }
    const std::list<IControllerPtr>& GetDevices() override { return m_devices; }
    void SetSplitEye(bool split) override { m_splitEye = split; }
    bool GetSplitEye() override { return m_splitEye; }

protected:
    std::list<IControllerPtr> m_devices;
    bool m_splitEye = true;
};

}  // namespace VR
}  // namespace KZ
