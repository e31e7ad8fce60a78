#pragma once
// A hand controller's live button state (bit 1 touched, bit 2 pressed), for the tools that
// poll a button instead of waiting for its event (a release that never arrived).
#include "rendering/kzvr/kzvrcontroller.h"

// 0 for no controller, one that is not a hand controller, or a button past its list.
int ButtonState(const KZ::VR::IControllerPtr& controller, int button);
inline bool IsButtonPressed(const KZ::VR::IControllerPtr& controller, int button) {
    return (ButtonState(controller, button) & 2) != 0;
}
// A haptic pulse on axis 0 when the controller has haptics.
void HapticPulse(const KZ::VR::IControllerPtr& controller, float strength);
