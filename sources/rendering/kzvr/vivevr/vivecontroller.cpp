/*
 * Asks the OpenVR runtime for one hand's state and lays it out in five button slots and a list of
 * axes. GetAxes and GetButtonStates both go through ReadState and then a virtual ReadAxes or
 * ReadButtons, which WindowsMRController overrides because its hardware reports under other ids.
 * When a read fails, the last values stay. TriggerHapticPulse stores vibration time, and Update
 * pays it out in slices.
 */
#include "rendering/kzvr/vivevr/vivecontroller.h"

#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"

namespace KZ {
namespace VR {

using namespace OpenVR;

ViveController::ViveController(std::string name, int32_t deviceIndex, System* system)
    : IHandController(std::move(name), deviceIndex, DeviceHandController), m_system(system) {}

// The match is exact: a model string that differs in a single character is not recognised.
bool ViveController::IsWindowsMRController(const std::string& modelNumber) {
    return modelNumber == "WindowsMR: 0x045E/0x066A/0/1" || modelNumber == "WindowsMR: 0x045E/0x066A/0/2";
}

int ViveController::ButtonIndex(uint32_t buttonId) {
    switch (buttonId) {
        case ButtonApplicationMenu: return ButtonMenu;
        // Two enumerators share this name: the case is the runtime's id, the result is the
        // listener's index. The qualifiers keep them apart.
        case OpenVR::ButtonGrip: return KZ::VR::ButtonGrip;
        case ButtonAxis0: return ButtonPad;
        case ButtonAxis1: return ButtonTrigger;
        default: return ButtonUnmapped;
    }
}

int WindowsMRController::ButtonIndex(uint32_t buttonId) {
    switch (buttonId) {
        case ButtonA: return ButtonMenu;
        // On this layout the grip arrives as axis 0 and the pad as axis 2, whereas the Vive has
        // its pad on axis 0.
        case ButtonAxis0: return KZ::VR::ButtonGrip;
        case ButtonAxis1: return ButtonTrigger;
        case ButtonAxis2: return ButtonPad;
        default: return ButtonUnmapped;
    }
}

int ViveController::StateOf(const ControllerState& state, uint32_t buttonId) {
    const uint64_t mask = ButtonMask(buttonId);
    return ((state.pressed & mask) ? k_buttonPressed : 0) + ((state.touched & mask) ? k_buttonTouched : 0);
}

bool ViveController::ReadState(ControllerState& state) {
    if (m_detached || !m_system) return false;
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (m_deviceIndex < 0 || static_cast<uint32_t>(m_deviceIndex) >= k_maxDevices) return false;
    return m_system->GetControllerState(static_cast<uint32_t>(m_deviceIndex), &state, sizeof(state));
}

void ViveController::ReadAxes(const ControllerState& state) {
    m_axes.clear();
    for (const Axis& axis : state.axes) m_axes.emplace_back(axis.x, axis.y);
}

void WindowsMRController::ReadAxes(const ControllerState& state) {
    m_axes.clear();
    // Puts the pad first and the trigger second, the places they have in the Vive's list. This
    // list has three entries instead of one per runtime axis.
    for (int i : {2, 1, 3}) m_axes.emplace_back(state.axes[i].x, state.axes[i].y);
}

void ViveController::ReadButtons(const ControllerState& state) {
    m_buttons[0] = StateOf(state, ButtonApplicationMenu);
    m_buttons[1] = 0;
    m_buttons[2] = StateOf(state, OpenVR::ButtonGrip);
    m_buttons[3] = StateOf(state, ButtonAxis0);
    m_buttons[4] = StateOf(state, ButtonAxis1);
}

void WindowsMRController::ReadButtons(const ControllerState& state) {
    // While the A bit is set, the grip slot is forced to 0: with both A and axis 0 pressed, slot 0
    // reads pressed and slot 2 reads 0.
    const bool aSet = ((state.pressed | state.touched) & ButtonMask(ButtonA)) != 0;
    m_buttons[0] = StateOf(state, ButtonA);
    m_buttons[1] = 0;
    m_buttons[2] = aSet ? 0 : StateOf(state, ButtonAxis0);
    m_buttons[3] = StateOf(state, ButtonAxis2);
    m_buttons[4] = StateOf(state, ButtonAxis1);
}

const std::list<glm::vec2>& ViveController::GetAxes() {
    ControllerState state{};
    if (ReadState(state)) ReadAxes(state);
    return m_axes;
}

const std::list<int>& ViveController::GetButtonStates() {
    ControllerState state{};
    if (ReadState(state)) ReadButtons(state);
    m_buttonList.assign(std::begin(m_buttons), std::end(m_buttons));
    return m_buttonList;
}

void ViveController::TriggerHapticPulse(float milliseconds, int axis) {
    const bool valid = axis >= 0 && axis < static_cast<int>(k_axisCount);
    QVASSERT(valid, "(axis >= 0) && (axis < vr::k_unControllerStateAxisCount)");
    // Still needed after the assertion, so that a bad axis cannot index the array if execution
    // goes on.
    if (!valid) return;
    m_hapticLeft[axis] = HapticMicroseconds(milliseconds);
}

int32_t ViveController::GetHapticTimeLeft(int axis) const {
    if (axis < 0 || axis >= static_cast<int>(k_axisCount)) return 0;
    return m_hapticLeft[axis];
}

void ViveController::Update(float) {
    for (uint32_t axis = 0; axis < k_axisCount; ++axis) {
        int32_t& left = m_hapticLeft[axis];
        if (left <= 0) continue;
        // A pulse of 10000 goes out as 3999, 3999 and 2002 over three calls. The cap also keeps
        // the value within the 16 bits of the cast below.
        const int32_t pulse = left < k_maxPulseMicroseconds + 1 ? left : k_maxPulseMicroseconds;
        // The time is used up even when no device can be reached, so an old pulse does not linger.
        left -= pulse;
        if (!m_detached && m_system && m_deviceIndex >= 0 && static_cast<uint32_t>(m_deviceIndex) < k_maxDevices)
            m_system->TriggerHapticPulse(static_cast<uint32_t>(m_deviceIndex), axis, static_cast<uint16_t>(pulse));
    }
}

}  // namespace VR
}  // namespace KZ
