#pragma once
// Tracked VR devices: the base of every device (head-mounted display, hand controller,
// base station), its smoothed pose, and the hand controllers with their axes, buttons and
// haptics. Frame thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace KZ {
namespace VR {

// Device types answered by IController::GetDeviceType.
enum DeviceType : int32_t {
    DeviceGeneric = 0,
    DeviceHeadset = 1,
    DeviceHandController = 2,
    DeviceTrackingReference = 3,
};

// The grip tilt: -30 degrees about the controller's x axis. The 4x4 form has a zero fourth
// column, so GetPoseMatrix yields a direction frame without translation.
extern const glm::mat4 k_gripTilt;
extern const glm::mat3 k_gripTilt3;
// The pointer tip in the tilted controller frame, tracking-space units.
extern const glm::vec3 k_tipOffset;

class IController {
public:
    IController() = default;
    IController(std::string name, int32_t deviceIndex, int32_t deviceType = DeviceGeneric);
    virtual ~IController();

    virtual int32_t GetDeviceType() const { return m_deviceType; }
    // Per-frame step (the back ends drive haptics here).
    virtual void Update(float dt) {}
    // Both smooth by "controllerSmoothing": each sample moves the kept pose 1/s of the way;
    // the first sample (kept pose at the origin / identity) is taken as is.
    virtual void SetPosition(const glm::vec3& position);
    virtual void SetRotation(const glm::mat4& rotation);

    // Orientation x grip tilt (a direction frame: maps points to w = 0).
    glm::mat4 GetPoseMatrix() const;
    // The pointer tip in front of the controller.
    glm::vec3 GetTipPosition() const;
    // The pointing ray's frame and start, in tracking space: the ray runs along the negative
    // third column from the tip, so every laser, pick and stick starts where the tip is drawn.
    glm::mat4 GetPointerMatrix() const { return GetPoseMatrix(); }
    glm::vec3 GetPointerOrigin() const { return GetTipPosition(); }

    const glm::mat4& GetOrientation() const { return m_orientation; }
    const glm::vec3& GetPosition() const { return m_position; }
    const std::string& GetName() const { return m_name; }
    int32_t GetDeviceIndex() const { return m_deviceIndex; }
    // The hand flag: set for the right hand by the input listener.
    bool IsRightHand() const { return m_rightHand; }
    void SetRightHand(bool right) { m_rightHand = right; }
    int32_t GetHandIndex() const { return m_rightHand ? 1 : 0; }

    // The step factor 1 / "controllerSmoothing". Values below 1 (0 would step infinitely,
    // values between 0 and 1 overshoot) and non-finite ones are taken as 1: no smoothing.
    static float SmoothingStep();

protected:
    glm::mat4 m_orientation{1.0f};
    glm::vec3 m_position{0.0f};
    std::string m_name;
    int32_t m_deviceIndex = 0;
    bool m_rightHand = false;
    int32_t m_deviceType = DeviceGeneric;
};

using IControllerPtr = std::shared_ptr<IController>;

class IHandController : public IController {
public:
    using IController::IController;

    int32_t GetDeviceType() const override { return DeviceHandController; }
    // Stick / pad axes of the controller's layout.
    virtual const std::list<glm::vec2>& GetAxes() = 0;
    // Five button states (bit 0 touched, bit 1 pressed) by button index.
    virtual const std::list<int>& GetButtonStates() = 0;
    virtual void TriggerHapticPulse(float milliseconds, int axis) = 0;
};

// Stands in for both hands when no headset is used: no smoothing, no input, no haptics.
class DesktopController : public IHandController {
public:
    explicit DesktopController(std::string name);

    void SetPosition(const glm::vec3& position) override { m_position = position; }
    void SetRotation(const glm::mat4& rotation) override { m_orientation = rotation; }
    const std::list<glm::vec2>& GetAxes() override;
    const std::list<int>& GetButtonStates() override;
    void TriggerHapticPulse(float, int) override {}
};

// Haptic time of a pulse in whole microseconds, saturated to the int32 range; 0 for a
// negative or non-finite length.
int32_t HapticMicroseconds(float milliseconds);

}  // namespace VR
}  // namespace KZ
