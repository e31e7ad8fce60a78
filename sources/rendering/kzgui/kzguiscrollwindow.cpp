/*
 * Turns drag and wheel input into an offset along one axis and lets Update settle that offset with
 * springs once nothing holds the window. The input handlers and Update share the offset, the
 * velocity and the held flag: while held, the handlers move the offset, and afterwards the
 * velocity they left behind becomes the glide. Update lays out the window first and then its
 * children in a shifted content rectangle, and Draw cuts them to the window with the GL scissor.
 * Velocities rest on a clock that Update advances, so moves between two Updates see the same time.
 */
#include "rendering/kzgui/kzguiscrollwindow.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "kzframework/kzassert.h"
#include "kzframework/kzdrawsignature.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kztextengine/kztextengine.h"

namespace KZ {

namespace {

constexpr float k_endStiffness = 60.0f;
constexpr float k_endDamping = 10.0f;
constexpr float k_snapStiffness = 200.0f;
constexpr float k_snapDamping = 5.0f;
constexpr float k_restDamping = 20.0f;
constexpr float k_endMargin = 0.7f;
// Longest time step the springs integrate. At 0.1 s the end damping of 10 takes away exactly the
// whole velocity; a longer step would turn it around.
constexpr float k_maxStep = 0.1f;
constexpr float k_wheelHold = 0.075f;
constexpr float k_wheelSpeedLimit = 15.0f;

}  // namespace

void GUIScrollWindow::SetItemLength(float points) {
    if (!(points > 0.0f)) {
        // The snap divides by the item length: without one the content only glides to rest.
        Print(LogError, "Scroll window '%s': item length %g is not positive; snapping is off", m_name.c_str(),
              static_cast<double>(points));
        m_itemLength = -FLT_MAX;
        return;
    }
    m_itemLength = points;
}

float GUIScrollWindow::UnitsPerPoint() const {
    // Units per pixel over points per pixel: 0.002 over 0.5 gives 0.004. A point scale of 0 yields
    // 0, which Update sees as empty content.
    const float points = AxisOf(m_pointsPerPixel);
    return points == 0.0f ? 0.0f : AxisOf(m_pixelSize) / points;
}

void GUIScrollWindow::RegisterEvents(EventManager& eventManager, uint8_t mask) {
    GUIInputElement::RegisterEvents(eventManager, mask);
    eventManager.AddReceiver<BasicEvents::OnScrollEvent>(this, mask);
}

void GUIScrollWindow::UnregisterEvents() {
    GUIInputElement::UnregisterEvents();
    if (GUIInputElement::m_eventManager) GUIInputElement::m_eventManager->RemoveReceiver<BasicEvents::OnScrollEvent>(this);
    // No release event arrives from here on, so a drag hold left set would keep Update from
    // running the springs.
    m_held = false;
    m_frozen = false;
}

void GUIScrollWindow::Update(const GUIScreen& screen, float dt, bool recursive) {
    m_clock += dt;
    if (m_held && m_wheelHold > 0.0f) {
        m_wheelHold -= dt;
        if (m_wheelHold <= 0.0f) m_held = false;
    }
    const float u = UnitsPerPoint();
    const float e = AxisOf(m_halfSize);
    float length = m_internalLength * u;
    // Content shorter than the window is treated as filling it and pinned at the start, again on
    // each Update.
    if (length < 2.0f * e) {
        length = 2.0f * e;
        m_offset = 0.0f;
    }
    const float item = m_itemLength * u;
    const float c = std::min(dt, k_maxStep);
    if (!m_held) {
        // Without a usable item length there is no snapping (the term is 0).
        const bool snaps = item > 0.0f && std::isfinite(item);
        const float margin = k_endMargin * e;
        // Keeps up to 0.7 of the half size in view at the end, rounded down to whole items so that
        // the end stays on an item boundary when the length does. With e = 1 and item = 0.3,
        // fmod(0.7, 0.3) is 0.1 and the end lies 0.6 before the content length.
        const float end = length - (snaps ? margin - std::fmod(margin, item) : 0.0f);
        float& a = m_offset;
        float& v = m_velocity;
        if (a < 0.0f) {
            v -= a * k_endStiffness * c;
            v -= v * c * k_endDamping;
        } else if (a > end) {
            v += (end - a) * k_endStiffness * c;
            v -= v * c * k_endDamping;
        } else {
            // Signed distance to the nearest item boundary: with item = 0.3, a = 0.35 gives 0.05
            // and a = 0.25 gives -0.05, so the spring pulls both to 0.3.
            const float f = snaps ? std::fmod(a + item * 0.5f, item) - item * 0.5f : 0.0f;
            v -= k_snapStiffness * f * c;
            const float damping = (std::fabs(f) < 0.3f * (snaps ? item : 0.0f) && std::fabs(v) < 0.1f) ? k_restDamping
                                                                                                  : k_snapDamping;
            v -= v * c * damping;
        }
        if (!std::isfinite(v)) v = 0.0f;
        a += v * c;
        if (!std::isfinite(a)) a = 0.0f;
        // The children get their input back here and not in the release handler, so they are still
        // inactive while the release of a drag is handled.
        if (m_dragStarted) {
            m_dragStarted = false;
            SetActive(true);
        }
    }
    GUIElement::Update(screen, c, false);
    GUIRect content = GetRect();
    if (m_axis == k_axisX) {
        content.left -= m_offset;
        content.right = content.right - m_offset + (length - 2.0f * m_halfSize.x);
    } else {
        content.top += m_offset;
        content.bottom = content.bottom + m_offset - (length - 2.0f * m_halfSize.y);
    }
    if (recursive) UpdateChildren(screen, c, content);
    const GUIRect rect = GetRect();
    SetClipRect({rect.left, rect.top}, {rect.right, rect.bottom});
}

void GUIScrollWindow::Draw(const glm::mat4& viewProjection, bool recursive) {
    if (!GUIGraphics::IsEnabled()) return;
    TextEngine& text = TextEngine::GetInstance();
    if (text.IsInitialised()) text.Render();
    // Half the view's width in GUI units, with the vertical half taken as 1. Adding it moves the
    // origin from the centre to the corner glScissor counts from: left = -0.8, s = 1.6 and 0.002
    // units per pixel give about pixel 400.
    const float s = viewProjection[0][0] != 0.0f ? 1.0f / viewProjection[0][0] : 0.0f;
    const GUIRect rect = GetRect();
    // Inside any scissor already in effect (a region of the target being redrawn), which is
    // in effect again afterwards.
    const bool outer = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {0, 0, 0, 0};
    if (outer) glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    if (m_pixelSize.x > 0.0f && m_pixelSize.y > 0.0f) {
        GLint x0 = static_cast<GLint>((rect.left + s) / m_pixelSize.x);
        GLint y0 = static_cast<GLint>((rect.bottom + 1.0f) / m_pixelSize.y);
        GLint x1 = x0 + static_cast<GLsizei>(std::max(0.0f, 2.0f * m_halfSize.x / m_pixelSize.x));
        GLint y1 = y0 + static_cast<GLsizei>(std::max(0.0f, 2.0f * m_halfSize.y / m_pixelSize.y));
        if (outer) {
            x0 = std::max(x0, box[0]), y0 = std::max(y0, box[1]);
            x1 = std::min(x1, box[0] + box[2]), y1 = std::min(y1, box[1] + box[3]);
        }
        // Boxes that do not overlap would give a negative size, which glScissor rejects.
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    }
    GUIElement::Draw(viewProjection, recursive);
    if (text.IsInitialised()) text.Render();
    if (outer)
        glScissor(box[0], box[1], box[2], box[3]);
    else
        glDisable(GL_SCISSOR_TEST);
}

void GUIScrollWindow::AddOwnState(DrawSignature& signature) const {
    // The scissor follows the rectangle and the pixel size (the projection is the view's).
    signature.Add(static_cast<uint8_t>(GUIGraphics::IsEnabled()));
    signature.Add(GetRect());
    signature.Add(m_pixelSize);
    GUIElement::AddOwnState(signature);
}

void GUIScrollWindow::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    if (m_frozen) return;
    const int32_t k = event.pointer;
    m_previousCoordinate[k] = m_coordinate[k];
    // Grows the way the offset grows, leftward on X and upward on Y. With centre 0 and half height
    // 0.5, y going from 0.2 to 0.3 changes it from -0.3 to -0.2.
    m_coordinate[k] =
        AxisOf(glm::vec2(m_halfSize.x - (event.x - m_center.x), (event.y - m_center.y) - m_halfSize.y));
    m_pointerOver[k] = false;
    const bool outside =
        std::fabs(m_center.x - event.x) >= m_halfSize.x || std::fabs(m_center.y - event.y) >= m_halfSize.y;
    // A held window counts as under the pointer even outside its rectangle, so a drag goes on
    // there and OnPointerButton accepts its release.
    if (outside && !m_held) return;
    m_pointerOver[k] = true;
    // An unchanged clock would make the velocity below a division by zero.
    if (!m_held || k != m_dragPointer || m_clock == m_lastMoveTime) return;
    if (!m_dragStarted) {
        if (!(std::fabs(m_pressCoordinate[k] - m_coordinate[k]) > m_dragThreshold * AxisOf(m_halfSize))) return;
        m_dragStarted = true;
        SetActive(false);
    }
    const float delta = m_coordinate[k] - m_previousCoordinate[k];
    m_offset += delta;
    m_velocity = delta / (m_clock - m_lastMoveTime);
    m_lastMoveTime = m_clock;
}

void GUIScrollWindow::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (m_pointerOver[k]) {
        // Ends a wheel hold, whose timer would otherwise let go of the press in the middle of a
        // drag.
        m_wheelHold = 0.0f;
        if (event.pressed) {
            m_dragStarted = false;
            SetActive(true);
            m_pressed = true;
            m_held = true;
            m_dragPointer = k;
            m_velocity = 0.0f;
            m_previousCoordinate[k] = m_coordinate[k];
            m_lastMoveTime = m_clock;
            m_pressCoordinate[k] = m_coordinate[k];
            return;
        }
        m_held = false;
    }
    m_pressed = false;
}

void GUIScrollWindow::EventReceiver_OnEvent(const BasicEvents::OnScrollEvent& event) {
    const bool fromPointer = event.kind != 0;
    const bool valid = event.source == 0 || event.source == 1;
    if (fromPointer && !valid) return;
    OnScroll(event.amount, fromPointer, valid ? event.source : 0);
}

void GUIScrollWindow::OnScroll(float amount, bool fromPointer, int32_t k) {
    if (fromPointer && !m_pointerOver[k]) return;
    const float step = std::clamp(-0.15f * amount, -0.2f, 0.2f);
    if (m_offset < 0.0f && step < 0.0f) return;
    if (m_offset > m_internalLength * UnitsPerPoint() - k_endMargin * AxisOf(m_halfSize) && step > 0.0f) return;
    m_held = true;
    // Keeps the springs off for a moment after the step; when Update lets go, the velocity set
    // below carries on as a glide.
    m_wheelHold = k_wheelHold;
    m_offset += step;
    const float elapsed = m_clock - m_lastMoveTime;
    // A step of 0.15 after 0.1 s gives 1.5, after 0.005 s it gives 30 and is cut to 15. With no
    // time elapsed the limit itself is used.
    m_velocity = elapsed > 0.0f ? std::clamp(step / elapsed, -k_wheelSpeedLimit, k_wheelSpeedLimit)
                                : (step > 0.0f ? k_wheelSpeedLimit : (step < 0.0f ? -k_wheelSpeedLimit : 0.0f));
    m_lastMoveTime = m_clock;
}

}  // namespace KZ
