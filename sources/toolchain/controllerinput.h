#pragma once
// A controller's stick or pad position, button states and haptics as the components read them;
// a controller that is not a hand controller has none (the centre, state 0, no pulse).
#include <glm/vec2.hpp>

#include "rendering/kzvr/kzvrcontroller.h"

// Axis 0: the stick or touch pad, each coordinate -1 to 1 (non-finite values read as 0).
glm::vec2 FirstAxis(KZ::VR::IController& controller);
// Bit 1 touched, bit 2 pressed; 0 for a button the controller does not report.
int ButtonState(KZ::VR::IController& controller, int button);
void HapticPulse(KZ::VR::IController& controller, float strength);
