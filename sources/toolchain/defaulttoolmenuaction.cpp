/*
 * Turns one hand's ray into cursor moves, presses, a laser and scroll events. Update comes first
 * in a frame: it stores the hit that Point and the trigger methods then read without testing the
 * ray again. The tablet gets the first say on pointing and on both trigger edges, and the virtual
 * display is served only when the tablet declines.
 */
#include "toolchain/defaulttoolmenuaction.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "kzframework/kzbasicevents.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/controllerinput.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

void DefaultToolMenuAction::Update(VirtualDisplay& display, const KZ::VR::IControllerPtr& controller, bool menuOpen,
                                   Tablet* tablet) {
    if (!controller) return;
    m_hit = display.GetIntersection(controller, menuOpen);
    // A controller the display does not know points nowhere and changes nothing.
    if (m_hit.id != 0 && m_hit.id != 1) return;
    if (m_tablet.Update(tablet, *controller, m_hit.id, m_hit.distance)) {
        // The menu cursor is let go before the tablet takes over, or it would stay on the control
        // it last touched. A previous intersection of -1 means there is nothing to release.
        if (display.GetPrevIntersection(m_hit.id) != -1) display.ReleaseCursor(m_hit.id);
        m_hit.distance = 0.0f;  // the menus are not pointed at
        return;
    }
    if (m_hit.distance > 0.0f)
        display.CursorMove(m_hit);
    else if (display.GetPrevIntersection(m_hit.id) != -1)
        display.ReleaseCursor(m_hit.id);
}

void DefaultToolMenuAction::OnTriggerPress(VirtualDisplay& display, Tablet* tablet) {
    if (m_tablet.Press(tablet)) return;
    if (m_hit.distance > 0.0f) display.CursorDown(m_hit);
}

void DefaultToolMenuAction::OnTriggerRelease(VirtualDisplay& display, Tablet* tablet) {
    if (m_tablet.Release(tablet)) return;
    if (m_hit.distance > 0.0f) display.CursorUp(m_hit);
}

// A miss can be stored as a negative distance (m_hit starts at -1), so it is folded to 0 and
// callers need only test for greater than zero.
float DefaultToolMenuAction::GetPointedDistance() const {
    if (m_tablet.Takes()) return m_tablet.GetHit().distance;
    return m_hit.distance > 0.0f ? m_hit.distance : 0.0f;
}

void DefaultToolMenuAction::PointedView(int& view, int& cursor) const {
    view = m_tablet.Takes() ? m_tablet.GetHit().view : m_hit.view;
    cursor = m_tablet.Takes() ? m_tablet.GetHit().id : m_hit.id;
}

void DefaultToolMenuAction::Point(KZ::VR::IController& controller, Toolchain* tool, const MenuPointerServices& services) {
    const float distance = GetPointedDistance();
    if (distance > 0.0f && tool && (!services.drawLaser || services.drawLaser()))
        if (const LinePointerComponent* laser = tool->GetComponent<LinePointerComponent>())
            laser->DrawLaser(controller, distance, k_laserWidth, services.laserColour ? services.laserColour() : glm::ivec3(255),
                             false);
    // Touched, not pressed: a pressed pad is the tool's (its radial menu, its teleport).
    if (ButtonState(controller, KZ::VR::ButtonPad) != 1) return;
    const glm::vec2 pad = FirstAxis(controller);
    // The thumb back at the centre re-arms the flick, wherever the hand points.
    if (glm::length(pad) < k_flickRearm) m_flickArmed = true;
    if (!(distance > 0.0f)) return;
    int view = 0;
    int cursor = 0;
    PointedView(view, cursor);
    // The view picks the receivers through its mask, while the cursor index travels in the event
    // as its source. The swipe is cancelled even when no scroll receiver is set.
    auto send = [&](float amount) {
        KZ::BasicEvents::OnScrollEvent event;
        event.amount = amount;
        event.kind = 1;
        event.source = cursor;
        if (services.scroll) services.scroll(event, MenuDisplay::GetMask(view));
        // The same touch turns or teleports nothing.
        if (SwipeControlComponent* swipe = tool ? tool->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
    // Runs every frame the thumb stays there: a pad.y of 0.8 sends 0.16 each time, and 0.4 sends
    // nothing.
    if (std::abs(pad.y) > k_scrollThreshold) send(pad.y * k_scrollStep);
    // Sends the full pad.x once: 0.7 fires and disarms, and sliding back to 0.3 and out again
    // stays silent, since only a thumb less than 0.2 from the centre re-arms it.
    if (m_flickArmed && std::abs(pad.x) > k_flickThreshold) {
        send(pad.x);
        m_flickArmed = false;
    }
}
