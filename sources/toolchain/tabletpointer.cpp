/*
 * Gives one hand's ray and trigger to the tablet: Update settles who owns the frame, and Press and
 * Release reuse its last stored hit.
 */
#include "toolchain/tabletpointer.h"

bool TabletPointer::Update(Tablet* tablet, const KZ::VR::IController& controller, int id, float menuDistance) {
    m_takes = false;
    if (!tablet || !tablet->IsShown() || (id != 0 && id != 1)) return false;
    const TabletHit hit = tablet->GetIntersection(controller, id);
    // The negated test also refuses a NaN distance; on a tie, say both 0.8, the menus win.
    if (!(hit.distance > 0.0f) || (menuDistance > 0.0f && menuDistance <= hit.distance)) return false;
    m_hit = hit;
    m_takes = true;
    tablet->DrawWhiteboardStroke(m_hit);
    return true;
}

bool TabletPointer::Press(Tablet* tablet) {
    if (!tablet || !m_takes) return false;
    tablet->CursorDown(m_hit);
    m_pressed = true;
    return true;
}

bool TabletPointer::Release(Tablet* tablet) {
    if (!tablet || !m_pressed) return false;
    m_pressed = false;
    tablet->CursorUp(m_hit);
    return true;
}
