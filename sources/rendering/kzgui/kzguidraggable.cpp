/*
 * Tracks pointer drags in two ways. GUIDraggable is held by a single pointer, follows it through
 * m_position and sends its action on release. GUIDraggableWindow stays in place and keeps drag
 * state per pointer, sending positions with true while the drag runs and false when it ends. Both
 * mark the press as consumed, and GUIDraggable ignores events that already are.
 */
#include "rendering/kzgui/kzguidraggable.h"

#include <cmath>

namespace KZ {

void GUIDraggable::Update(const GUIScreen& screen, float dt, bool) {
    UpdateSelf(screen, dt);
    // The constraints supply only the size; the laid-out centre is replaced, and with it any shift
    // made by the actor.
    m_center = m_position;
}

void GUIDraggable::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    const int32_t k = event.pointer;
    if (!m_active) {
        m_hovered[k] = false;
        return;
    }
    m_lastPointer = {event.x, event.y};
    m_hovered[k] = std::fabs(m_position.x - event.x) < m_halfSize.x && std::fabs(m_position.y - event.y) < m_halfSize.y &&
                   InsideClipRect(event.x, event.y);
    // The pointer that holds it carries it wherever it goes: a mouse moves farther between two
    // events than the element is wide, and would otherwise leave it behind.
    if (m_dragging && k == m_dragPointer) m_position = {event.x, event.y};
}

void GUIDraggable::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    // While one pointer holds it the other's buttons pass it by; the holder's release ends the
    // drag wherever it happens.
    if (m_dragging && m_dragPointer >= 0 && k != m_dragPointer) return;
    // Hover is tested against the position before the move, so a jump of 50 with a half width of
    // 10 clears it although the element follows. The holder's release must therefore count without
    // it.
    const bool holder = m_pressed && k == m_dragPointer && !event.pressed;
    if ((!m_hovered[k] && !holder) || !m_active || event.consumed) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        m_dragging = true;
        m_dragPointer = k;
        event.consumed = true;
        return;
    }
    if (m_pressed) {
        static const std::string s_empty;
        SendAction(k, false, 0.0f, 0.0f, true, &s_empty);
    }
    m_pressed = false;
    m_dragging = false;
    m_dragPointer = -1;
}

void GUIDraggableWindow::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    const int32_t k = event.pointer;
    if (!m_active) {
        m_hovered[k] = false;
        return;
    }
    if (!InsideOwnRect(event.x, event.y)) {
        // Leaving the rectangle ends the drag and reports the last position inside it, not the one
        // outside.
        if (m_dragging[k]) {
            m_dragging[k] = false;
            SendAction(k, false, m_dragX[k], m_dragY[k], false);
        }
        m_hovered[k] = false;
        return;
    }
    // Outside the clip rectangle alone, the drag only pauses: nothing is sent, and it goes on when
    // the pointer returns.
    if (!InsideClipRect(event.x, event.y)) {
        m_hovered[k] = false;
        return;
    }
    m_dragX[k] = event.x;
    m_dragY[k] = event.y;
    m_hovered[k] = true;
    if (m_dragging[k]) SendAction(k, false, event.x, event.y, true);
}

void GUIDraggableWindow::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (!m_hovered[k] || !m_active) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        m_dragging[k] = true;
        event.consumed = true;
        return;
    }
    if (m_pressed) SendAction(k, false, m_dragX[k], m_dragY[k], false);
    m_pressed = false;
    m_dragging[k] = false;
}

}  // namespace KZ
