/*
 * Both functions cast to the hand controller interface; a null or other controller gives 0 or no
 * pulse.
 */
#include "toolchain/buttonstates.h"

int ButtonState(const KZ::VR::IControllerPtr& controller, int button) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get());
    if (!hand || button < 0) return 0;
    int index = 0;
    // Counts from zero: button 2 reads the third state.
    for (int state : hand->GetButtonStates())
        if (index++ == button) return state;
    return 0;
}

void HapticPulse(const KZ::VR::IControllerPtr& controller, float strength) {
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get())) hand->TriggerHapticPulse(strength, 0);
}
