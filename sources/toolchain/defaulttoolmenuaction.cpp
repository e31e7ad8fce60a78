#include "toolchain/defaulttoolmenuaction.h"

#include "virtualdisplay/virtualdisplay.h"

void DefaultToolMenuAction::Update(VirtualDisplay& display, const KZ::VR::IControllerPtr& controller, bool menuOpen,
                                   Tablet* tablet) {
    if (!controller) return;
    m_hit = display.GetIntersection(controller, menuOpen);
    // A controller the display does not know points nowhere and changes nothing.
    if (m_hit.id != 0 && m_hit.id != 1) return;
    if (m_tablet.Update(tablet, *controller, m_hit.id, m_hit.distance)) {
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
