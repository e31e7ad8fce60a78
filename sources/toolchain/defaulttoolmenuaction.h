#pragma once
// One hand pointing at the menus: each frame the controller's ray is tested against the
// virtual display; a hit moves that hand's cursor there, a miss releases what the hand held.
// The trigger presses and releases on the control under the cursor.
#include "kzframework/kzvr/kzvrcontroller.h"
#include "virtualdisplay/virtualdisplaycursors.h"

class VirtualDisplay;

class DefaultToolMenuAction {
public:
    void Update(VirtualDisplay& display, const KZ::VR::IControllerPtr& controller, bool menuOpen);
    void OnTriggerPress(VirtualDisplay& display);
    void OnTriggerRelease(VirtualDisplay& display);
    const MenuViewIntersection& GetLastHit() const { return m_hit; }

private:
    MenuViewIntersection m_hit{-1.0f, {0.0f, 0.0f}, 0, 0};
};
