#pragma once
// The gesture recognisers of the swipe control: one for thumbsticks (push forward to aim the
// teleport or, pointing up, to fly; flick sideways and let the stick come back to turn) and one
// for touch pads (each touch is one gesture, judged at its end by duration, direction and
// length). Both turn in steps of 45 degrees about the user's centre and fly along the pointing
// direction; the teleport is the tool's own component and may be absent (then they never
// teleport). Frame thread only.
#include <glm/vec2.hpp>

#include "toolchain/toolcomponent.h"

struct LocomotionServices;
class TeleportComponent;

class SwipeHandler : public ToolComponent {
public:
    using ToolComponent::ToolComponent;
    // The current gesture does nothing further.
    virtual void Cancel() {}

    // Moves the user along the pointing direction, faster the longer the flight (up to 2 s)
    // and the farther the hand is from the centre.
    void Fly(float seconds);
    void DrawFlyPointer(float seconds);
    // A turn of 45 degrees (to the right for `right`) about the centre, animated; only with
    // "swipeToRotate" on, outside demo mode and mirror mode.
    void SnapRotate(bool right);
    float GetFlyTime() const { return m_flyTime; }

protected:
    const LocomotionServices* Services() const;
    bool HeadsetActive() const;
    // The controller's pointing direction is within 20 degrees of straight up.
    bool PointsUp(const KZ::VR::IController& controller) const;
    TeleportComponent* Teleport() const;
    void ResetTeleport() const;

    float m_flyTime = 0.0f;
};

class ThumbstickSwipeHandler : public SwipeHandler {
public:
    using SwipeHandler::SwipeHandler;
    void Update(float seconds) override;
    void Cancel() override;

    bool IsBlocked() const { return m_blocked; }
    bool IsFlying() const { return m_flying; }
    bool IsTeleportPressed() const { return m_teleportPressed; }

private:
    bool m_blocked = false;
    bool m_teleportPressed = false;
    bool m_flying = false;
    bool m_rotateLeftPending = false;
    bool m_rotateRightPending = false;
};

class TrackpadSwipeHandler : public SwipeHandler {
public:
    using SwipeHandler::SwipeHandler;
    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float seconds) override;
    void Cancel() override { m_cancelled = true; }

    bool IsFlying() const { return m_flying; }
    bool IsTeleportPressed() const { return m_teleportPressed; }
    float GetTouchTime() const { return m_touchTime; }

private:
    glm::vec2 m_touchStart{0.0f};
    glm::vec2 m_touchCurrent{0.0f};
    float m_touchTime = 0.0f;
    bool m_cancelled = false;
    bool m_teleportPressed = false;
    bool m_flying = false;
    int m_hand = 0;
};
