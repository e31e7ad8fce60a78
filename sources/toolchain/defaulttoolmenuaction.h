#pragma once
// One hand pointing at the menus: each frame the controller's ray is tested against the
// virtual display; a hit moves that hand's cursor there, a miss releases what the hand held.
// The trigger presses and releases on the control under the cursor. While the hand points at
// a menu its laser is drawn, and the touch pad scrolls the pointed view: held up or down it
// scrolls every frame, pushed sideways it flicks once until the thumb comes back to the
// centre. The toolchain manager drives one per hand for every tool; a tool list that names
// this class gets that hand's one.
#include <cstdint>
#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "rendering/kzvr/kzvrcontroller.h"
#include "toolchain/tabletpointer.h"
#include "toolchain/toolcomponent.h"
#include "virtualdisplay/virtualdisplaycursors.h"

class Tablet;
class Toolchain;
class VirtualDisplay;
namespace KZ::BasicEvents {
struct OnScrollEvent;
}

// What the pointer reaches beyond the menus; unset members leave their part out.
struct MenuPointerServices {
    // False while nothing but the scene may be drawn (a key-frame capture).
    std::function<bool()> drawLaser;
    // The laser's colour, 0-255 per channel (the GUI's accent).
    std::function<glm::ivec3()> laserColour;
    // A scroll event to the receivers of the event mask.
    std::function<void(const KZ::BasicEvents::OnScrollEvent& event, uint8_t mask)> scroll;
};

class DefaultToolMenuAction : public ToolComponent {
public:
    using TypeFamily = DefaultToolMenuAction;
    static constexpr float k_laserWidth = 0.001f;
    // The pad held beyond this up or down scrolls by its position times the step every frame.
    static constexpr float k_scrollThreshold = 0.5f;
    static constexpr float k_scrollStep = 0.2f;
    // A sideways flick beyond the threshold fires once; the thumb within this radius re-arms it.
    static constexpr float k_flickThreshold = 0.5f;
    static constexpr float k_flickRearm = 0.2f;

    explicit DefaultToolMenuAction(Toolchain* toolchain = nullptr) : ToolComponent(toolchain) {}
    // The tool's own events pass it by: the manager hands it the pointing and the trigger.
    using ToolComponent::Update;
    // The tablet (when shown and nearer than the menus) takes the pointer instead.
    void Update(VirtualDisplay& display, const KZ::VR::IControllerPtr& controller, bool menuOpen, Tablet* tablet = nullptr);
    // After Update: the laser through the tool's line pointer (none without one) and the touch
    // pad's scrolling. `tool` is the hand's active tool (null for none).
    void Point(KZ::VR::IController& controller, Toolchain* tool, const MenuPointerServices& services);
    void OnTriggerPress(VirtualDisplay& display, Tablet* tablet = nullptr);
    void OnTriggerRelease(VirtualDisplay& display, Tablet* tablet = nullptr);
    const MenuViewIntersection& GetLastHit() const { return m_hit; }
    // Whether the hand points at a menu control or at the tablet's screen this frame.
    bool PointsAtMenu() const { return m_hit.distance > 0.0f || m_tablet.Takes(); }
    // How far the pointed surface (menu or tablet) is, 0 for none.
    float GetPointedDistance() const;
    bool IsFlickArmed() const { return m_flickArmed; }

private:
    // The view and cursor index of the pointed surface.
    void PointedView(int& view, int& cursor) const;

    MenuViewIntersection m_hit{-1.0f, {0.0f, 0.0f}, 0, 0};
    TabletPointer m_tablet;
    bool m_flickArmed = false;
};
