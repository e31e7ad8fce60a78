/*
 * Computes where the views stand, how large their bands and render targets are and which of them
 * are visible, without touching graphics. Init sets the base geometry; Update then advances one
 * transition value t, 0 for the normal and 1 for the dedicated arrangement, and rebuilds the
 * transforms from it. Band size, band angle, aspect and target size are worked out from the same t
 * on request, so their shared constants must change together or pictures stretch and pointer
 * positions drift.
 */
#include "virtualdisplay/virtualdisplaylayout.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float k_pi = 3.14159265358979f;
// Half height of view 1's band; it also sets how far that band and the handle hang below the main
// view.
constexpr float k_toolbarHalfHeight = 0.135f;

// Does not clamp t; Update keeps it within [0, 1].
float Mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

VirtualDisplayLayout::VirtualDisplayLayout() {
    // Views 3 to 7 start hidden and need SetViewVisible before they can appear.
    m_viewHidden = {false, false, false, true, true, true, true, true};
    m_viewAspect = {1.0f, 1.0f, 1.0f, 3.5f, 1.0f, 1.0f};
}

void VirtualDisplayLayout::Init(const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi) {
    m_mainSize = mainSize;
    m_mainAngle = mainAngle;
    m_wristSize = {0.08f, 0.02f};
    m_wristAngle = 0.667f;
    m_viewAspect[3] = 3.5f;
    m_viewAspect[4] = 1.0f;
    m_viewAspect[5] = 1.0f;
    // The translation acts in the already rotated frame: (0, -0.25, 0.05) lands at (0, 0.05, 0.25)
    // in the wrist frame, and the band's axis lies along that frame's Z.
    m_viewTransforms[3] = glm::translate(glm::rotate(glm::mat4(1.0f), -k_pi / 2.0f, glm::vec3(1, 0, 0)),
                                         glm::vec3(0.0f, -0.25f, 0.05f));
    // The scale is applied first, so the offset itself is not tripled.
    m_viewTransforms[4] = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.075f, 2.4f)), glm::vec3(3.0f));
    m_mode = k_desktop;
    m_dpiSetting = m_dpi = dpi;
    m_placementRequested = true;
    // Below the main view's lower edge and the toolbar's height, and nearer than the bands: a main
    // size of 1.175 x 0.4 gives (0, -0.735, -0.705). The matrix then tilts it by 7.5 degrees and
    // turns it half round.
    const glm::vec3 handle(0.0f, -m_mainSize.y - k_toolbarHalfHeight - 0.2f, -0.6f * m_mainSize.x);
    m_handleOffset = glm::rotate(glm::rotate(glm::translate(glm::mat4(1.0f), handle), -0.1308997f, glm::vec3(1, 0, 0)),
                                 k_pi, glm::vec3(0, 1, 0));
    UpdateViewTransforms();
}

// A full transition takes half a second. Returns true for each step of one, including the last,
// because the target size of view 2 depends on t.
bool VirtualDisplayLayout::Update(float seconds) {
    bool resized = false;
    if (m_transitionState == MenuDisplay::k_toDedicated) {
        m_transition += 2.0f * seconds;
        // Strictly greater: landing on exactly 1 leaves the state in transition until the next
        // step.
        if (m_transition > 1.0f) {
            m_transition = 1.0f;
            m_transitionState = MenuDisplay::k_dedicated;
        }
        resized = true;
    } else if (m_transitionState == MenuDisplay::k_toNormal) {
        m_transition -= 2.0f * seconds;
        if (m_transition < 0.0f) {
            m_transition = 0.0f;
            m_transitionState = MenuDisplay::k_normal;
        }
        resized = true;
    }
    // A step that is not a number must not leave t outside [0, 1].
    if (std::isnan(m_transition)) m_transition = 0.0f;
    // Clamping alone would let a NaN through, hence the test before it.
    m_transition = std::clamp(m_transition, 0.0f, 1.0f);
    UpdateViewTransforms();
    return resized;
}

bool VirtualDisplayLayout::SetMode(int32_t mode) {
    if (mode == m_mode) return false;
    m_mode = mode;
    // Outside desktop mode 72 DPI makes GetSurface report one point per pixel.
    m_dpi = mode == k_desktop ? m_dpiSetting : glm::ivec2(72, 72);
    return true;
}

void VirtualDisplayLayout::SetViewVisible(int view, bool visible) {
    if (view >= 0 && view < k_viewCount) m_viewHidden[view] = !visible;
}

// The main view disappears only once the headset's transition is complete. The default case serves
// views 5 and 7.
bool VirtualDisplayLayout::IsViewVisible(int view) const {
    if (IsViewHidden(view)) return false;
    switch (view) {
        case 0: return m_transitionState != MenuDisplay::k_dedicated || m_mode == k_desktop;
        case 1:
        case 2: return m_mode == k_headset;
        case 3: return m_rightController && m_leftController && m_mode == k_headset;
        case 4:
        case 6: return m_leftController;
        default: return m_rightController;
    }
}

bool VirtualDisplayLayout::HasHandleMenu() const {
    return IsViewVisible(3) || IsViewVisible(4) || IsViewVisible(5);
}

// Width over height follows the band's arc length over its height, so pixels come out square. For
// a main size of 1.175 x 0.4 and angle 0.5, view 0 is 1504 x 1024 and view 1 is 1609 x 345.
glm::ivec2 VirtualDisplayLayout::GetTargetSize(int view) const {
    const float t = m_transition;
    const float a0 = m_mainSize.x * m_mainAngle / m_mainSize.y;
    // The default 1.175 x 0.5 / 0.4 is 1.46875 exactly, but not in floats: a hair added
    // keeps such widths whole (1504, not 1503).
    const int w0 = static_cast<int>(a0 * 1024.0f + 1e-3f);
    switch (view) {
        case 0: return {w0, 1024};
        case 1: {
            const float a1 = 1.07f * m_mainSize.x * m_mainAngle / k_toolbarHalfHeight;
            const float w = static_cast<float>(w0) * 1.07f;
            return {static_cast<int>(w), static_cast<int>(w / a1)};
        }
        case 2: {
            // The height is cut to a whole number before the width is taken from it. With the same
            // main size, view 2 goes from 1521 x 1295 at t = 0 to 2165 x 1024 at t = 1.
            const int h = static_cast<int>(Mix(std::sqrt(0.4f / 0.25f), 1.0f, t) * 1024.0f);
            const float a2 = Mix(0.8f, 0.9f, t) * m_mainSize.x * m_mainAngle / Mix(0.4f, 0.25f, t);
            return {static_cast<int>(static_cast<float>(h) * a2), h};
        }
        case 3: return {static_cast<int>(50.0f * m_viewAspect[3]), 50};
        case 4:
        case 5: return {static_cast<int>(400.0f * m_viewAspect[static_cast<size_t>(view)]), 400};
        default: return {0, 0};
    }
}

KZ::GUIScreen VirtualDisplayLayout::GetSurface(const glm::ivec2& size) const {
    KZ::GUIScreen screen;
    screen.halfHeight = 1.0f;
    screen.aspect = size.y > 0 ? static_cast<float>(size.x) / static_cast<float>(size.y) : 1.0f;
    screen.width = size.x;
    screen.height = size.y;
    // At 144 DPI a pixel is half a point; the lower bound of 1 avoids dividing by zero.
    screen.pointsPerPixel = {72.0f / static_cast<float>(std::max(1, m_dpi.x)), 72.0f / static_cast<float>(std::max(1, m_dpi.y))};
    return screen;
}

// Squeezes x from plus or minus the aspect into [-1, 1]; an empty width leaves the identity.
glm::mat4 VirtualDisplayLayout::GetProjectionMatrix(const glm::ivec2& size) {
    glm::mat4 projection(1.0f);
    if (size.x > 0) projection[0][0] = static_cast<float>(size.y) / static_cast<float>(size.x);
    return projection;
}

// x is the cylinder's radius and y the half height, the order in which the ray test takes them.
glm::vec2 VirtualDisplayLayout::GetBandSize(int view) const {
    switch (view) {
        case 0: return m_mainSize;
        case 1: return {m_mainSize.x, k_toolbarHalfHeight};
        case 2: return {m_mainSize.x, Mix(0.4f, 0.25f, m_transition)};
        case 3: return m_wristSize;
        default: return {0.8f, 0.08f};
    }
}

// Half angles in radians, measured to either side of the band's middle.
float VirtualDisplayLayout::GetBandAngle(int view) const {
    switch (view) {
        case 0: return m_mainAngle;
        case 1: return 1.07f * m_mainAngle;
        case 2: return Mix(0.8f, 0.9f, m_transition) * m_mainAngle;
        case 3: return m_wristAngle;
        default: return 0.1f;
    }
}

// Half the arc length (radius times half angle) over the half height; CursorMove multiplies the
// hit's x by it.
float VirtualDisplayLayout::GetViewAspect(int view) const {
    const float t = m_transition;
    switch (view) {
        case 0: return m_mainSize.x * m_mainAngle / m_mainSize.y;
        case 1: return 1.07f * m_mainSize.x * m_mainAngle / k_toolbarHalfHeight;
        case 2: return Mix(0.8f, 0.9f, t) * m_mainSize.x * m_mainAngle / Mix(0.4f, 0.25f, t);
        case 3:
        case 4:
        case 5: return m_viewAspect[static_cast<size_t>(view)];
        default: return 1.0f;
    }
}

// Scales from the base values, not the current ones, so repeated calls do not add up: 2 twice
// gives aspect 7, not 14. The height stays, and view 3's target width changes along.
void VirtualDisplayLayout::ChangeWristMenuWidthHeight(float scale) {
    m_viewAspect[3] = 3.5f * scale;
    m_wristAngle = 0.667f * scale;
    m_wristSize = {0.08f, 0.02f};
}

void VirtualDisplayLayout::UpdateViewTransforms() {
    const float t = m_transition;
    // Turns the main view to the left, by one radian at t = 1, while view 2 swings in from the
    // right to the middle.
    m_viewTransforms[0] = glm::rotate(glm::mat4(1.0f), t, glm::vec3(0, 1, 0));
    // With a main half height of 0.4 this is -0.335; the tilt about the cylinder's centre lowers
    // the band's front by about 0.23 more at radius 1.175.
    const double drop = 0.2 - (static_cast<double>(k_toolbarHalfHeight) + static_cast<double>(m_mainSize.y));
    m_viewTransforms[1] = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, static_cast<float>(drop), 0.0f)), 0.2f,
                                      glm::vec3(-1, 0, 0));
    // At t = 1 the centre sits at 0.25 - 0.4 = -0.15, so the lower edge of the 0.25 high half band
    // meets the main view's at -0.4.
    m_viewTransforms[2] = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, (0.25f - m_mainSize.y) * t, 0.0f)),
                                      (1.0f - t) * -0.93f, glm::vec3(0, 1, 0));
}

void VirtualDisplayLayout::BuildBandMesh(int columns, int rows, std::vector<float>& uv, std::vector<uint32_t>& indices) {
    uv.clear();
    indices.clear();
    // Fewer than two columns or rows would divide by zero below, so the mesh stays empty.
    if (columns < 2 || rows < 2) return;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            uv.push_back(static_cast<float>(c) / static_cast<float>(columns - 1));
            uv.push_back(static_cast<float>(r) / static_cast<float>(rows - 1));
        }
    for (int r = 0; r < rows - 1; ++r)
        for (int c = 1; c < columns; ++c) {
            const uint32_t i = static_cast<uint32_t>(r * columns + c);
            const uint32_t n = static_cast<uint32_t>(columns);
            // Two triangles per cell, wound alike in uv. With 3 columns and 2 rows the first cell
            // gives 0, 1, 3 and 1, 4, 3.
            indices.insert(indices.end(), {i - 1, i, i - 1 + n, i, i + n, i - 1 + n});
        }
}
