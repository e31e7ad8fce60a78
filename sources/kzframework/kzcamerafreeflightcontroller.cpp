#include "kzframework/kzcamerafreeflightcontroller.h"

#include <cmath>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"

namespace KZ {

namespace {

using namespace BasicEvents;

constexpr int k_buttonLeft = 0;
constexpr int k_buttonRight = 1;

// The heading of a direction in the horizontal plane; none for a vertical direction.
std::optional<float> FlightHeading(const glm::vec3& direction) {
    if (direction.x == 0.0f && direction.y == 0.0f) return std::nullopt;
    return std::atan2(direction.y, direction.x);
}

glm::vec3 Rotate(const glm::vec3& v, float angle, const glm::vec3& axis) {
    return glm::angleAxis(angle, glm::normalize(axis)) * v;
}

bool NonZero(const glm::vec3& v) { return glm::dot(v, v) > 1e-20f; }

float DeadZone(float value) {
    return std::fabs(value) > CameraFreeFlightController::k_joystickDeadZone ? value : 0.0f;
}

}  // namespace

CameraFreeFlightController::CameraFreeFlightController(VRWorldTransform* world) : m_world(world) {
    if (!world) QVWARN("Free-flight controller made without a world transform: it will not move");
}

void CameraFreeFlightController::SetSpeed(float speed) {
    if (!(speed >= 0.0f) || !std::isfinite(speed)) {
        QVWARN("Free-flight speed %f refused", static_cast<double>(speed));
        return;
    }
    m_speed = speed;
}

void CameraFreeFlightController::RegisterWith(EventManager& manager, uint8_t mask) {
    manager.AddReceiver<OnMouseButtonEvent>(this, mask);
    manager.AddReceiver<OnMouseMoveEvent>(this, mask);
    manager.AddReceiver<OnKeyEvent>(this, mask);
    manager.AddReceiver<OnJoystickMoveEvent>(this, mask);
}

void CameraFreeFlightController::ReleaseHeldKeys() {
    m_forward = m_backward = m_left = m_right = m_up = m_down = 0;
    m_look = 0;
    m_rightButton = 0;
    m_joystickStrafe = m_joystickForward = m_joystickYaw = m_joystickPitch = 0.0f;
}

bool CameraFreeFlightController::Ready(const char* operation) const {
    if (m_camera && m_world) return true;
    QVWARN("Free-flight %s refused: no %s attached", operation, m_camera ? "world transform" : "camera");
    return false;
}

void CameraFreeFlightController::EventReceiver_OnEvent(const OnMouseButtonEvent& event) {
    if (m_eventsDisabled) {
        m_look = 0;
        return;
    }
    if (event.state == k_statePressed) {
        if (event.button == k_buttonLeft) {
            m_look = m_rightButton ? 0 : 1;
        } else if (event.button == k_buttonRight) {
            m_look = 0;
            m_rightButton = 1;
        }
    } else if (event.state == k_stateReleased) {
        if (event.button == k_buttonLeft)
            m_look = 0;
        else if (event.button == k_buttonRight)
            m_rightButton = 0;
    }
}

void CameraFreeFlightController::EventReceiver_OnEvent(const OnMouseMoveEvent& event) {
    if (m_look && m_camera && !m_eventsDisabled)
        Look((event.x - m_lastMouseX) * m_mouseSensitivity, (event.y - m_lastMouseY) * m_mouseSensitivity);
    m_lastMouseX = event.x;
    m_lastMouseY = event.y;
}

void CameraFreeFlightController::EventReceiver_OnEvent(const OnKeyEvent& event) {
    if (m_eventsDisabled) return;
    uint8_t value = 0;
    if (event.state == k_statePressed)
        value = 1;
    else if (event.state != k_stateReleased)
        return;  // repeats change nothing
    switch (event.key) {
        case k_keyW:
        case k_keyUp: m_forward = value; break;
        case k_keyS:
        case k_keyDown: m_backward = value; break;
        case k_keyA:
        case k_keyLeft: m_left = value; break;
        case k_keyD:
        case k_keyRight: m_right = value; break;
        case k_keyQ:
        case k_keyAltUp: m_up = value; break;
        case k_keyE:
        case k_keyAltDown: m_down = value; break;
        default: break;
    }
}

void CameraFreeFlightController::EventReceiver_OnEvent(const OnJoystickMoveEvent& event) {
    m_joystickStrafe = -DeadZone(event.axes[0]);
    m_joystickForward = DeadZone(event.axes[1]);
    m_joystickYaw = DeadZone(event.axes[2]);
    m_joystickPitch = -DeadZone(event.axes[3]);
}

void CameraFreeFlightController::Look(float yaw, float pitch, bool turnWorld) {
    if (!m_camera) return;
    const glm::vec3 up = m_camera->GetUp();
    if (!NonZero(up) || !std::isfinite(yaw) || !std::isfinite(pitch)) {
        QVWARN("Free-flight look refused: camera has no up vector or the angles are not finite");
        return;
    }
    const glm::vec3 direction = m_camera->GetDirection();
    const std::optional<float> before = FlightHeading(direction);

    const glm::vec3 d1 = Rotate(direction, -yaw, up);
    const glm::vec3 side = glm::cross(up, d1);
    glm::vec3 chosen = d1;
    if (NonZero(side)) {
        const glm::vec3 d2 = Rotate(d1, pitch, side);
        // A pitch past the vertical flips the side axis: keep only the yaw then.
        if (glm::dot(glm::cross(up, d2), side) > 0.0f) chosen = d2;
    }
    m_camera->SetDirection(chosen);

    const std::optional<float> after = FlightHeading(chosen);
    if (turnWorld && m_world && before && after) m_world->SetRotation(m_world->GetRotation() + (*after - *before));
}

void CameraFreeFlightController::Update(float seconds, bool releaseLook) {
    if (releaseLook) m_look = 0;
    if (!Ready("update")) return;
    if (!(seconds >= 0.0f) || !std::isfinite(seconds)) {
        QVWARN("Frame time %f ignored", static_cast<double>(seconds));
        seconds = 0.0f;
    }
    const std::optional<float> before = FlightHeading(m_camera->GetDirection());

    if (!m_frozen) {
        const glm::vec3 forward = m_camera->GetDirection();
        const glm::vec3 up = m_camera->GetUp();
        const glm::vec3 cross = glm::cross(up, forward);
        const glm::vec3 side = NonZero(cross) ? glm::normalize(cross) : glm::vec3(0.0f);
        const float s = seconds * m_speed;
        const float f = static_cast<float>(m_forward) - static_cast<float>(m_backward) + m_joystickForward;
        const float r = static_cast<float>(m_left) - static_cast<float>(m_right) + m_joystickStrafe;
        const float u = static_cast<float>(m_up) - static_cast<float>(m_down);
        m_world->SetOffset(m_world->GetOffset() + s * (u * up + r * side + f * forward));

        const float yaw = m_joystickLookFactor * m_joystickYaw * seconds;
        const float pitch = m_joystickLookFactor * m_joystickPitch * seconds;
        // The world follows this turn once, below, together with any other change of heading.
        if (yaw != 0.0f || pitch != 0.0f) Look(yaw, pitch, false);
    }

    m_camera->SetPosition(m_world->GetTransformedPivot());
    const std::optional<float> after = FlightHeading(m_camera->GetDirection());
    if (before && after) m_world->SetRotation(m_world->GetRotation() + (*after - *before));
}

void CameraFreeFlightController::SyncCamera() {
    if (!Ready("camera sync")) return;
    const glm::mat4 combined = m_world->GetCombinedMatrix();
    m_camera->SetPosition(m_world->GetTransformedPivot());
    m_camera->SetUp(glm::vec3(combined[1]));
    m_camera->SetDirection(-glm::vec3(combined[2]));
    m_camera->UpdateMatrices();
}

}  // namespace KZ
