/*
 * Turns the input record last stored through SetInputState into the axis and button lists of the
 * shared hand controller interface, and drives vibration from stored time. The hand flag is read
 * on each call, so it must be right before axes, buttons or vibration are used. TriggerHapticPulse
 * only stores time; Update starts, continues or stops the motor. The returned lists are members
 * refilled by the next call, so a kept reference shows the later contents.
 */
#include "rendering/kzvr/oculusvr/oculuscontroller.h"

#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"

namespace KZ {
namespace VR {

OculusController::OculusController(std::string name, int32_t deviceIndex, Ovr::Session session)
    : IHandController(std::move(name), deviceIndex, DeviceHandController), m_session(session) {}

const std::list<glm::vec2>& OculusController::GetAxes() {
    const int h = m_rightHand ? 1 : 0;
    m_axes.clear();
    m_axes.emplace_back(m_input.thumbstick[h].x, m_input.thumbstick[h].y);
    m_axes.emplace_back(m_input.indexTrigger[h], 0.0f);
    m_axes.emplace_back(m_input.handTrigger[h], 0.0f);
    return m_axes;
}

const std::list<int>& OculusController::GetButtonStates() {
    const bool right = m_rightHand;
    // The pressed and touched flags are tested as separate bits by OculusVR::ReportChanges, so
    // adding them here works as an OR.
    const auto state = [this](uint32_t pressMask, uint32_t touchMask) {
        return ((m_input.buttons & pressMask) ? k_buttonPressed : 0) + ((m_input.touches & touchMask) ? k_buttonTouched : 0);
    };
    const uint32_t upper = right ? Ovr::ButtonB : Ovr::ButtonY;
    const uint32_t lower = right ? Ovr::ButtonA : Ovr::ButtonX;
    const uint32_t thumb = right ? Ovr::ButtonRThumb : Ovr::ButtonLThumb;
    const uint32_t triggerTouch = right ? Ovr::TouchRIndexTrigger : Ovr::TouchLIndexTrigger;
    const int h = right ? 1 : 0;
    m_buttons[0] = state(upper, upper);
    m_buttons[1] = 0;
    m_buttons[2] = (m_input.buttons & lower) ? k_buttonPressed : 0;
    m_buttons[3] = state(thumb, thumb);
    // The press comes from the analogue travel, the touch from its own sensor bit: a trigger at
    // 0.25 counts as pressed, one resting at 0.05 at most as touched.
    m_buttons[4] = (m_input.indexTrigger[h] > 0.1f ? k_buttonPressed : 0) +
                   ((m_input.touches & triggerTouch) ? k_buttonTouched : 0);
    m_buttonList.assign(std::begin(m_buttons), std::end(m_buttons));
    return m_buttonList;
}

void OculusController::TriggerHapticPulse(float milliseconds, int axis) {
    if (axis < 0 || axis >= 5) {
        Print(LogWarning, "Haptic pulse on axis %d refused: the Touch controller has axes 0 to 4", axis);
        return;
    }
    // A new pulse replaces what is left of the old one; the times do not add up.
    m_hapticLeft[axis] = HapticMicroseconds(milliseconds);
}

int32_t OculusController::GetHapticTimeLeft(int axis) const {
    if (axis < 0 || axis >= 5) return 0;
    return m_hapticLeft[axis];
}

void OculusController::Update(float dt) {
    const Ovr::ControllerType type = m_rightHand ? Ovr::ControllerRTouch : Ovr::ControllerLTouch;
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    if (m_hapticLeft[0] > 0) {
        runtime.SetControllerVibration(m_session, type, 0.0f, 255.0f);
        // With 10000 left and frames of 0.0625 s, each frame uses 6250: the count goes to 3750,
        // then to -2500, and the third Update switches the motor off.
        const double used = static_cast<double>(dt) * k_hapticMicrosecondsPerSecond;
        // A negative or non-finite frame time must not extend the pulse for ever.
        const int32_t step = used > 0.0 && used < 2147483647.0 ? static_cast<int32_t>(used) : (used > 0.0 ? m_hapticLeft[0] : 0);
        m_hapticLeft[0] -= step;
    } else {
        runtime.SetControllerVibration(m_session, type, 0.0f, 0.0f);
    }
}

}  // namespace VR
}  // namespace KZ
