#pragma once
// One hand pointing at the menus: each frame the controller's ray is tested against the
// virtual display; a hit moves that hand's cursor there, a miss releases what the hand held.
// The trigger presses and releases on the control under the cursor. The toolchain manager
// drives one per hand for every tool; a tool list that names this class gets that hand's one.
#include "kzframework/kzvr/kzvrcontroller.h"
#include "toolchain/tabletpointer.h"
#include "toolchain/toolcomponent.h"
#include "virtualdisplay/virtualdisplaycursors.h"

class Tablet;
class VirtualDisplay;

class DefaultToolMenuAction : public ToolComponent {
public:
    using TypeFamily = DefaultToolMenuAction;
    explicit DefaultToolMenuAction(Toolchain* toolchain = nullptr) : ToolComponent(toolchain) {}
    // The tool's own events pass it by: the manager hands it the pointing and the trigger.
    using ToolComponent::Update;
    // The tablet (when shown and nearer than the menus) takes the pointer instead.
    void Update(VirtualDisplay& display, const KZ::VR::IControllerPtr& controller, bool menuOpen, Tablet* tablet = nullptr);
    void OnTriggerPress(VirtualDisplay& display, Tablet* tablet = nullptr);
    void OnTriggerRelease(VirtualDisplay& display, Tablet* tablet = nullptr);
    const MenuViewIntersection& GetLastHit() const { return m_hit; }
    // Whether the hand points at a menu control or at the tablet's screen this frame.
    bool PointsAtMenu() const { return m_hit.distance > 0.0f || m_tablet.Takes(); }

private:
    MenuViewIntersection m_hit{-1.0f, {0.0f, 0.0f}, 0, 0};
    TabletPointer m_tablet;
};
