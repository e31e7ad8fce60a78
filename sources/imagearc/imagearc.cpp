/*
 * Lays the panels out on an arc and scrolls through them by dragging. Update picks a window of
 * consecutive panels, scrolls it when the slot angles pass their limits, and places each panel
 * from its angle in degrees. A grabbed panel changes those angles, and the following Update acts
 * on the limits they crossed. The angles are shared by all layers; only the window's first index
 * is kept per layer. BeginDrag must set the start point before a drag's first frame, or the swing
 * is measured from an old point.
 */
#include "imagearc/imagearc.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"

namespace {
const std::vector<float> k_defaultAngles{130.0f, 110.0f, 90.0f, 70.0f, 50.0f};
constexpr float k_scrollForward = 150.0f;
constexpr float k_scrollBack = 130.0f;
constexpr float k_lastSlotLimit = 30.0f;
constexpr float k_newSlotAngle = 50.0f;
constexpr float k_degreesPerRadian = 57.29578f;
// Below this many degrees of accumulated drag, letting go counts as a tap on the panel.
constexpr float k_tapRotation = 5.0f;
}  // namespace

ImageArc::ImageArc(ImageRender* render) : m_render(render), m_angles(k_defaultAngles) {}

void ImageArc::ResetAngles() { m_angles = k_defaultAngles; }

void ImageArc::BeginDrag(const glm::vec3& point) {
    m_lastDragPoint = point;
    m_dragRotation = 0.0f;
}

int ImageArc::GetFirstIndex(int layer) const {
    auto found = m_firstIndex.find(layer);
    return found == m_firstIndex.end() ? 0 : found->second;
}

glm::vec3 ImageArc::DragStep(const glm::vec3& base, int count, ImagePanel& panel) {
    const glm::vec3 hand = m_dragHand ? m_primaryHandPoint : m_secondaryHandPoint;
    const glm::vec2 from(m_lastDragPoint - base), to(hand - base);
    const float fromLength = glm::length(from), toLength = glm::length(to);
    float delta = 0.0f;
    // A hand straight above the base point has no direction to swing from; rounding may
    // also push the sine of two unit vectors past 1, which asin would turn into NaN angles
    // that never recover.
    if (fromLength > 0.0f && toLength > 0.0f && std::isfinite(fromLength) && std::isfinite(toLength)) {
        const glm::vec2 u = from / fromLength, w = to / toLength;
        // The cross product of the two unit vectors is the sine of the swing in the xy plane: from
        // (1, 0) to (0.966, 0.259) gives about +15 degrees.
        delta = std::asin(std::clamp(u.x * w.y - w.x * u.y, -1.0f, 1.0f)) * k_degreesPerRadian;
    }
    // The rotation grows once per slot, not once per frame: with five slots, a swing of 0.9
    // degrees adds 4.5 and still counts as a tap, while 1 degree adds 5 and does not.
    for (int k = 0; k < count; ++k) {
        m_angles[size_t(k)] += delta;
        m_dragRotation += delta;
        panel.SetTapFlag(std::fabs(m_dragRotation) < k_tapRotation);
        // Stopping here keeps the 20-degree spacing for the scroll of the next frame.
        if (m_angles[0] > k_scrollForward || m_angles[size_t(count - 1)] < k_lastSlotLimit) break;
    }
    return hand;
}

void ImageArc::Update() {
    if (!m_render) return;
    const std::vector<ImageRender::Entry> panels = m_render->GetImages(false);
    const int c = static_cast<int>(panels.size());
    if (!m_enabled || c == 0 || m_visibleCount <= 0) {
        m_render->SetLayerActive(ImageRender::k_hideAllLayers, false);
        ResetAngles();
        return;
    }

    const int layer = m_render->GetActiveLayer();
    int first = m_firstIndex[layer];
    // Keeps c - n from going negative, which the clamp below needs as a valid upper bound.
    if (c < m_visibleCount) m_visibleCount = c;
    const int n = m_visibleCount;
    // Panels may have gone since this layer's window was last placed: keep the window
    // inside the list.
    first = std::clamp(first, 0, c - n);
    // More slots than the five default angles continue the 20-degree steps downwards.
    while (static_cast<int>(m_angles.size()) < n) m_angles.push_back(m_angles.back() - 20.0f);

    auto panel = [&](int i) -> ImagePanel& { return *panels[size_t(i)].second; };
    // With 8 panels, 5 slots and first 2, the window is 2 to 6 and next is 7, so the loop hides
    // only 0 and 1.
    const int next = (first + n == c) ? c - 1 : first + n;
    for (int i = 0; i < c; ++i)
        if (i < first || i > next) panel(i).SetVisible(false);

    const float a0 = m_angles[0];
    if (a0 > k_scrollForward && first + n != c) {
        // Angles of 150.5, 130, 110, 90, 70 become 130, 110, 90, 70, 50: each remaining panel
        // keeps its angle while its slot number drops by one.
        panel(first).SetVisible(false);
        panel(next).SetVisible(true);
        ++first;
        m_angles.erase(m_angles.begin());
        m_angles.push_back(k_newSlotAngle);
    } else if (a0 < k_scrollBack && first > 0) {
        // The last panel is hidden before first moves, while the index still refers to the old
        // window. The new first slot starts at exactly 150, which is not past the forward limit,
        // so the next frame does not undo the scroll.
        panel(first + n - 1).SetVisible(false);
        --first;
        panel(first).SetVisible(true);
        m_angles.pop_back();
        m_angles.insert(m_angles.begin(), k_scrollForward);
    } else if (a0 > k_scrollForward) {
        m_angles[0] = k_scrollForward;
    } else if (m_angles[size_t(n - 1)] < k_lastSlotLimit) {
        // Puts the last slot back at 30 for any n: five slots give 110, 90, 70, 50, 30 and three
        // give 70, 50, 30.
        for (int k = 0; k < n; ++k) m_angles[size_t(k)] = float((n - 5) * 20 + 110 - 20 * k);
    }

    const glm::vec3 c0(m_orientation[0]), c1(m_orientation[1]), c2(m_orientation[2]), c3(m_orientation[3]);
    const bool arcLayout = ArcLayout();
    const glm::vec3 base = m_center + c3 - 0.6f * c1 + (arcLayout ? 0.1f : 0.3f) * c2;
    const float axisLength = glm::length(c2);
    // A zero axis would otherwise divide into NaN and spread to every panel position.
    const glm::vec3 axis = axisLength > 0.0f ? c2 / axisLength : glm::vec3(0.0f, 0.0f, 1.0f);
    glm::mat4 facing = m_orientation;
    if (arcLayout) facing[2] = -facing[2];

    const int end = std::min(c, first + n);
    for (int i = first; i < end; ++i) {
        ImagePanel& current = panel(i);
        const std::shared_ptr<InteractiveBox>& handle = current.GetInteractiveObject();
        const bool dragged = handle && handle->m_grabbed;
        glm::vec3 hand(0.0f);
        if (dragged) hand = DragStep(base, n, current);

        const float theta = m_angles[size_t(i - first)];
        const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(theta), axis);
        const glm::vec3 position = base + m_radius * glm::vec3(turn * glm::vec4(c0, 0.0f));
        current.SetPosition(position);
        // At 90 degrees the panel has no extra roll; at 130 it is turned by 40, following the arc.
        const glm::mat4 transform = glm::rotate(facing, glm::radians(theta - 90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        current.SetTransform(transform);
        if (dragged) {
            handle->SetTransform(position, transform);
            // The next frame measures its swing from here, so the same hand movement is not added
            // twice.
            m_lastDragPoint = hand;
        }
    }
    m_firstIndex[layer] = first;
}
