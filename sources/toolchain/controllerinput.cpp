/*
 * Casts the controller to a hand controller at each call and falls back to neutral values when the
 * cast fails.
 */
#include "toolchain/controllerinput.h"

#include <cmath>

glm::vec2 FirstAxis(KZ::VR::IController& controller) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(&controller);
    if (!hand || hand->GetAxes().empty()) return glm::vec2(0.0f);
    const glm::vec2 axis = hand->GetAxes().front();
    // Each coordinate is checked by itself, so (NaN, 0.5) reads as (0, 0.5).
    return {std::isfinite(axis.x) ? axis.x : 0.0f, std::isfinite(axis.y) ? axis.y : 0.0f};
}

int ButtonState(KZ::VR::IController& controller, int button) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(&controller);
    if (!hand || button < 0) return 0;
    int index = 0;
    // Counts through the reported states; an index beyond the last falls out of the loop and gives
    // 0.
    for (int state : hand->GetButtonStates())
        if (index++ == button) return state;
    return 0;
}

void HapticPulse(KZ::VR::IController& controller, float strength) {
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(&controller)) hand->TriggerHapticPulse(strength, 0);
}
