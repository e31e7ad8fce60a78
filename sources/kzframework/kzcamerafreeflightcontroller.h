#pragma once
// Desktop free flight: keyboard, mouse and joystick input move and turn the virtual user
// in the room (the offset and heading of the world transform) and the camera sits at the
// user's head. Frame thread only.
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"

namespace KZ {

class Camera;
class VRWorldTransform;

class CameraFreeFlightController : public EventReceiver<BasicEvents::OnMouseButtonEvent>,
                                   public EventReceiver<BasicEvents::OnMouseMoveEvent>,
                                   public EventReceiver<BasicEvents::OnKeyEvent>,
                                   public EventReceiver<BasicEvents::OnJoystickMoveEvent> {
public:
    // Framework key codes the controller reacts to.
    static constexpr int k_keyW = 3, k_keyA = 4, k_keyS = 5, k_keyD = 6, k_keyQ = 7, k_keyE = 8;
    static constexpr int k_keyLeft = 32, k_keyRight = 33, k_keyUp = 34, k_keyDown = 35;
    // Never produced by the window's keyboard callback; act like Q and E.
    static constexpr int k_keyAltUp = 69, k_keyAltDown = 70;
    // Smaller stick deflections are noise.
    static constexpr float k_joystickDeadZone = 0.1f;

    // The world transform is not owned and must outlive the controller.
    explicit CameraFreeFlightController(VRWorldTransform* world);

    void SetCamera(Camera* camera) { m_camera = camera; }
    // Units per second; negative or non-finite speeds are refused.
    void SetSpeed(float speed);
    void SetFrozen(bool frozen) { m_frozen = frozen; }
    // Registers the controller for its four event types.
    void RegisterWith(EventManager& manager, uint8_t mask = 0xFF);

    // Once per frame: moves the user by the held keys and sticks and places the camera.
    void Update(float seconds, bool releaseLook);
    // Camera position, up and direction from the world transform's combined matrix.
    void SyncCamera();
    // Lets go of every held key, button and stick deflection (their releases may never come
    // while the controller's events are disabled).
    void ReleaseHeldKeys();

    bool IsLooking() const { return m_look != 0; }
    float GetSpeed() const { return m_speed; }

    void EventReceiver_OnEvent(const BasicEvents::OnMouseButtonEvent& event) override;
    void EventReceiver_OnEvent(const BasicEvents::OnMouseMoveEvent& event) override;
    void EventReceiver_OnEvent(const BasicEvents::OnKeyEvent& event) override;
    void EventReceiver_OnEvent(const BasicEvents::OnJoystickMoveEvent& event) override;

private:
    // Turns the camera by yaw about its up vector and by pitch about its side axis (radians);
    // the pitch is dropped when it would tip the view over the vertical. With turnWorld set
    // the world transform follows the change of heading.
    void Look(float yaw, float pitch, bool turnWorld = true);
    bool Ready(const char* operation) const;

    float m_speed = 1.0f;
    uint8_t m_forward = 0;
    uint8_t m_backward = 0;
    uint8_t m_left = 0;
    uint8_t m_right = 0;
    uint8_t m_up = 0;
    uint8_t m_down = 0;
    uint8_t m_look = 0;
    uint8_t m_rightButton = 0;
    float m_joystickStrafe = 0.0f;
    float m_joystickForward = 0.0f;
    float m_joystickYaw = 0.0f;
    float m_joystickPitch = 0.0f;
    float m_joystickLookFactor = 1.0f;
    float m_mouseSensitivity = 0.002f;
    float m_lastMouseX = 0.0f;
    float m_lastMouseY = 0.0f;
    Camera* m_camera = nullptr;
    uint8_t m_frozen = 0;
    VRWorldTransform* m_world = nullptr;
};

}  // namespace KZ
