/*
 * Casts a controller's ray at the curved bands and turns the outcome into pointer events for the
 * GUI. An intersection call comes first: it writes the cursor state of each band it tests into
 * that view and controller's slot and returns the winning hit. The caller then hands that hit to
 * CursorMove, CursorDown or CursorUp, which address the receivers of the hit's view. Pressed flags
 * and the last view per controller persist between calls, so a press is still released when the
 * ray slides to another band or misses.
 */
#include "virtualdisplay/virtualdisplaycursors.h"

#include <cfloat>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguievents.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace {

constexpr float k_noHit = -FLT_MAX;


}  // namespace

// Only the cursor state is cleared: no release events go out, and the event manager and the cached
// band frames stay.
void VirtualDisplayCursors::Reset() {
    m_hitPositions.fill(glm::vec2(0.0f));
    m_cursorHidden.fill(true);
    m_cursorPressed.fill(false);
    m_previousView.fill(-1);
}

float VirtualDisplayCursors::IntersectCylinder(float halfAngle, float radius, float halfHeight, const glm::mat4& transform,
                                               const glm::vec3& origin, const glm::vec3& direction, glm::vec2& position) {
    return IntersectCylinderInverse(halfAngle, radius, halfHeight, glm::inverse(transform), origin, direction, position);
}

float VirtualDisplayCursors::IntersectCylinderInverse(float halfAngle, float radius, float halfHeight, const glm::mat4& inverse,
                                                      const glm::vec3& origin, const glm::vec3& direction, glm::vec2& position) {
    position = glm::vec2(0.0f);
    const glm::vec3 o = glm::vec3(inverse * glm::vec4(origin, 1.0f));
    const glm::vec3 d = glm::vec3(inverse * glm::vec4(direction, 0.0f));
    const float a = std::sqrt(d.x * d.x + d.z * d.z);
    // Parallel to the axis (or not a number): the ray never meets the wall.
    if (!(a > 0.0f) || !std::isfinite(a)) return k_noHit;
    const glm::vec2 n(d.x / a, d.z / a);
    // Quadratic in the horizontal distance along the unit vector n, so its leading coefficient is
    // 1.
    const float dd = 2.0f * (o.z * n.y + o.x * n.x);
    const float disc = dd * dd - 4.0f * (o.x * o.x + o.z * o.z - radius * radius);
    if (!(disc >= 0.0f)) return k_noHit;
    // The larger root is the far wall, the one seen from inside; dividing by a turns horizontal
    // distance back into the ray parameter. It is negative when the whole cylinder lies behind the
    // origin.
    const float s = (std::sqrt(disc) - dd) / 2.0f / a;
    const float y = o.y + s * d.y;
    // Written as a negated range test so that a NaN also counts as a miss.
    if (!(y <= halfHeight && y >= -halfHeight)) return k_noHit;
    const float theta = std::atan2(o.x + s * d.x, -(o.z + s * d.z));
    if (!(theta <= halfAngle && theta >= -halfAngle)) return k_noHit;
    position = {theta / halfAngle, y / halfHeight};
    return s;
}

// The view must be 0 to 3, the size of the frame cache, and the id valid, because the slot is used
// as an index unchecked.
MenuViewIntersection VirtualDisplayCursors::TestView(const VirtualDisplayLayout& layout, int view, const glm::mat4& transform,
                                                     const glm::vec3& origin, const glm::vec3& direction, int id) {
    const glm::vec2 band = layout.GetBandSize(view);
    const size_t v = static_cast<size_t>(view);
    // A frame that is not a number never equals itself: it is inverted every time.
    if (!(m_frames[v] == transform)) {
        m_frames[v] = transform;
        m_inverses[v] = glm::inverse(transform);
    }
    MenuViewIntersection hit;
    hit.distance = IntersectCylinderInverse(layout.GetBandAngle(view), band.x, band.y, m_inverses[v], origin, direction,
                                            hit.normalizedPosition);
    hit.view = view;
    hit.id = id;
    const size_t slot = static_cast<size_t>(Slot(view, id));
    // A wall behind the controller gives a negative distance and hides the cursor just like a
    // miss.
    m_cursorHidden[slot] = !(hit.distance >= 0.0f);
    m_hitPositions[slot] = hit.normalizedPosition;
    return hit;
}

MenuViewIntersection VirtualDisplayCursors::GetIntersection(const VirtualDisplayLayout& layout, const glm::mat4& displayTransform,
                                                            const glm::mat4& wristTransform, const glm::vec3& origin,
                                                            const glm::vec3& direction, int id) {
    MenuViewIntersection result;
    if (!ValidId(id)) {
        result.distance = k_noHit;
        result.id = id;
        return result;
    }
    // A positive, nearer candidate wins, and anything replaces a result that is itself a miss.
    // With 1.2 on the toolbar and 1.1 on view 2, view 2 is kept. When all bands miss, the result
    // ends up as view 3 with a negative distance.
    const auto better = [&result](const MenuViewIntersection& candidate) {
        return (result.distance > candidate.distance && candidate.distance > 0.0f) || !(result.distance >= 0.0f);
    };
    // Bands that lose the comparison have still had their cursor slots written by TestView.
    result = TestView(layout, 1, displayTransform * layout.GetViewTransform(1), origin, direction, id);
    const MenuViewIntersection toolMenu = TestView(layout, 2, displayTransform * layout.GetViewTransform(2), origin, direction, id);
    if (better(toolMenu)) result = toolMenu;
    // The main view leaves the test half way into the dedicated arrangement.
    if (layout.GetTransition() < 0.5f) {
        const MenuViewIntersection main = TestView(layout, 0, displayTransform * layout.GetViewTransform(0), origin, direction, id);
        if (better(main)) result = main;
    }
    const MenuViewIntersection wrist = TestView(layout, 3, wristTransform * layout.GetViewTransform(3), origin, direction, id);
    if (better(wrist)) {
        result = wrist;
        // The wrist hangs on the right hand: the left hand's other cursors go.
        for (int view : {0, 1, 2, 4, 5}) m_cursorHidden[static_cast<size_t>(Slot(view, 1))] = true;
    }
    return result;
}

MenuViewIntersection VirtualDisplayCursors::GetWristIntersection(const VirtualDisplayLayout& layout, const glm::mat4& wristTransform,
                                                                 const glm::vec3& origin, const glm::vec3& direction, int id) {
    // The id in this miss stays invalid, so the cursor methods ignore it through ValidHit.
    if (!ValidId(id)) {
        MenuViewIntersection miss;
        miss.distance = k_noHit;
        miss.view = 3;
        miss.id = id;
        return miss;
    }
    return TestView(layout, 3, wristTransform * layout.GetViewTransform(3), origin, direction, id);
}

// The flag is recorded even without an event manager. Callers check view and id beforehand.
void VirtualDisplayCursors::SendButton(int view, int id, bool pressed) {
    m_cursorPressed[static_cast<size_t>(Slot(view, id))] = pressed;
    if (!m_events) return;
    KZ::BasicEvents::GUIPointerButtonEvent event;
    event.pressed = pressed;
    event.pointer = id;
    m_events->SendEvent(event, MenuDisplay::GetMask(view));
}

// Only slots still marked pressed send a release, so a second call sends nothing.
void VirtualDisplayCursors::ReleaseAll(int id) {
    for (int view = 0; view < MenuDisplay::k_viewCount; ++view)
        if (m_cursorPressed[static_cast<size_t>(Slot(view, id))]) SendButton(view, id, false);
}

void VirtualDisplayCursors::CursorDown(const MenuViewIntersection& hit) {
    if (ValidHit(hit)) SendButton(hit.view, hit.id, true);
}

void VirtualDisplayCursors::CursorUp(const MenuViewIntersection& hit) {
    if (ValidHit(hit)) SendButton(hit.view, hit.id, false);
}

// Takes the position from the slot, not from the hit, so the intersection for this view and
// controller must have run before. A distance of exactly 0 neither moves nor releases.
void VirtualDisplayCursors::CursorMove(const MenuViewIntersection& hit, const VirtualDisplayLayout& layout) {
    if (!ValidHit(hit)) return;
    const int a = hit.id;
    const int v = hit.view;
    int& previous = m_previousView[static_cast<size_t>(a)];
    if (hit.distance > 0.0f) {
        // First view since a release: there is no view left behind to clean up.
        if (previous == -1) {
            previous = v;
        } else if (previous != v) {
            // A press held on the view the cursor left ends there, before the move arrives.
            ReleaseAll(a);
            previous = v;
        }
        if (m_events) {
            const glm::vec2 p = m_hitPositions[static_cast<size_t>(Slot(v, a))];
            KZ::BasicEvents::GUIPointerMoveEvent move;
            // Scales x to the surface's range of plus or minus the aspect, while y stays in [-1,
            // 1]. On the wrist band with aspect 3.5, a hit at 0.5 is sent as 1.75.
            move.x = layout.GetViewAspect(v) * p.x;
            move.y = p.y;
            move.pointer = a;
            m_events->SendEvent(move, MenuDisplay::GetMask(v));
        }
    }
    // Pointing at nothing ends held presses, but the previous view is remembered.
    if (!(hit.distance >= 0.0f)) ReleaseAll(a);
}

void VirtualDisplayCursors::ReleaseCursor(int id) {
    if (!ValidId(id)) return;
    ReleaseAll(id);
    // The next move then starts afresh, as after Reset.
    m_previousView[static_cast<size_t>(id)] = -1;
}

// Changes only what is shown: held presses stay held, and the next hit shows the cursor again.
void VirtualDisplayCursors::HideCursor(int id) {
    if (!ValidId(id)) return;
    for (int view = 0; view < MenuDisplay::k_viewCount; ++view) m_cursorHidden[static_cast<size_t>(Slot(view, id))] = true;
}
