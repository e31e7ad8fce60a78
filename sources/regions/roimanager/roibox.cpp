// The box: set, kept inside the volume, dragged by a corner or an edge, limited to what a
// fixed level can cache, shown and hidden, normalised and reset.
#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "kzframework/kzassert.h"

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The volume's box with a positive extent on every axis, or false.
bool UsableBox(ROIHost* host, aabbf& box) {
    if (!host || !host->GetBoundingBox(box)) return false;
    // Callers divide by this extent to normalise, so a box that is flat on any axis is refused.
    const glm::vec3 extent = box.max - box.min;
    return Finite(box.min) && Finite(box.max) && extent.x != 0.0f && extent.y != 0.0f && extent.z != 0.0f;
}

}  // namespace

glm::vec3 ROIManager::ClampToBoundingBox(const glm::vec3& point) {
    aabbf box;
    if (!m_host || !m_host->GetBoundingBox(box)) return point;
    glm::vec3 p = point;
    for (int i = 0; i < 3; ++i) {
        const float lo = box.min[i], hi = box.max[i];
        // Comparing with both bounds lets the clamp work when the box's min and max are swapped on
        // an axis. With lo = 10 and hi = 0, 12 becomes 10, -3 becomes 0 and 5 stays.
        if (p[i] > lo && p[i] > hi) p[i] = std::max(lo, hi);
        if (p[i] < lo && p[i] < hi) p[i] = std::min(lo, hi);
    }
    return p;
}

void ROIManager::InvalidateRoiCounts() {
    if (m_host) m_host->InvalidateRoiCounts();
}

void ROIManager::SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show) {
    if (!Finite(a) || !Finite(b)) {
        Print(LogWarning, "A region of interest with a corner that is not finite is refused");
        return;
    }
    // The corners are sorted before clamping, so callers may pass any two opposite ones. Both must
    // be final before SetShowRoi, which hands them to the driver and the renderer.
    m_min = ClampToBoundingBox(glm::min(a, b));
    m_max = ClampToBoundingBox(glm::max(a, b));
    m_dimensions = glm::abs(m_max - m_min);
    SetShowRoi(show);
    InvalidateRoiCounts();
}

void ROIManager::ApplyRoiToRenderer(const dvrPtr& renderer) {
    if (!renderer) return;
    aabbf box;
    if (!UsableBox(m_host, box)) {
        // Without a volume of positive extent there is nothing to normalise over.
        renderer->SetRoi(glm::vec3(0.0f), glm::vec3(0.0f), true);
        return;
    }
    const glm::vec3 extent = box.max - box.min;
    // Expressed as fractions of the volume: in a box from 0 to 200, a corner at 50 becomes 0.25.
    renderer->SetRoi((m_min - box.min) / extent, (m_max - box.min) / extent, false);
}

void ROIManager::SetShowRoi(bool show) {
    m_showRoi = show;
    if (!m_host) return;
    const dvrPtr renderer = m_host->GetRenderer();
    if (show) {
        m_host->EnableRoiOption(true);
        m_host->SetDriverRoi(m_min, m_max);
        ApplyRoiToRenderer(renderer);
    } else {
        // A mask keeps the option on: the masked voxels still decide what is drawn.
        m_host->EnableRoiOption(renderer && renderer->GetHasMask());
        if (renderer) renderer->SetRoi(glm::vec3(0.0f), glm::vec3(0.0f), true);
    }
}

void ROIManager::ResetROI() {
    // The zero corners pass through the clamp, so in a volume that does not contain the origin the
    // empty box sits at the volume point nearest to it.
    SetRoiBB(glm::vec3(0.0f), glm::vec3(0.0f), false);
    m_performRoi = true;
    if (m_host) {
        if (const dvrPtr renderer = m_host->GetRenderer()) {
            renderer->ResetMaskTexture(false);
            renderer->SetHasMask(false);
        }
        m_host->ResetMaskedVolume();
        m_host->PublishRoi(glm::vec3(0.0f), glm::vec3(0.0f), false, false);
    }
}

// Moves the three faces that meet in the highlighted corner. When the corner is pulled past the
// opposite faces, the box is sorted again and the highlight moves to the index the held corner now
// has, so the drag goes on with the same point.
void ROIManager::DragCorner(const glm::vec3& target) {
    if (!Finite(target)) return;
    const glm::vec3 point = ClampToBoundingBox(target);
    const int h = m_highlightedCorner;
    // An index the last Update did not build is a caller's slip: nothing moves.
    if (h >= 0 && size_t(h) < m_corners.size()) {
        const glm::vec3 c = m_corners[size_t(h)];
        int k = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // A corner's index has one bit per axis, 4 for x, 2 for y and 1 for z, set when the
            // corner lies on the high side.
            const int bit = 4 >> axis;
            // An exact comparison, so m_corners must hold the box's own values unaltered.
            if (c[axis] == m_min[axis]) {
                m_min[axis] = point[axis];
                if (point[axis] > m_max[axis]) k += bit;
            } else {
                m_max[axis] = point[axis];
                if (point[axis] > m_min[axis]) k += bit;
            }
        }
        // Take the box (0, 0, 0) to (10, 10, 10) with corner 0 dragged to (12, 5, 5). Only x
        // passes its maximum, so k = 4, the box becomes (10, 5, 5) to (12, 10, 10), and corner 4
        // is the held point (12, 5, 5).
        if (k != h) {
            m_highlightedCorner = k;
            const glm::vec3 low = glm::min(m_min, m_max), high = glm::max(m_min, m_max);
            m_min = low;
            m_max = high;
        }
        InvalidateRoiCounts();
    }
    int level = 0;
    // Runs before the dimensions are taken, since it may change the box without updating them.
    if (m_host && m_host->GetFixedLevel(level)) LimitRoiForFixedResolutionLevel();
    m_dimensions = glm::abs(m_max - m_min);
}

// Limits the target of the edge's midpoint so that the whole box stays inside the volume, not just
// the edge. The highlighted edge must be a valid index, which DragEdge checks beforehand.
glm::vec3 ROIManager::ClampEdgeDragPoint(const glm::vec3& target) {
    aabbf box;
    if (!m_host || !m_host->GetBoundingBox(box)) return target;
    const auto& [a, b] = m_edges[size_t(m_highlightedEdge)];
    glm::vec3 p = target;
    for (int i = 0; i < 3; ++i) {
        const float low = std::min(m_min[i], m_max[i]);
        const float w = std::abs(m_max[i] - m_min[i]);
        float up = 0.0f, down = 0.0f;
        // up and down are how far the box reaches from the midpoint on this axis: half the length
        // each way along the edge, the full width upwards from a low edge, and the full width
        // downwards from a high one.
        if ((a[i] == low && b[i] != low) || (b[i] == low && a[i] != low)) {
            up = std::abs(a[i] - b[i]) * 0.5f;
            down = -up;
        } else if (a[i] == low && b[i] == low) {
            up = w;
            down = 0.0f;
        } else {
            up = 0.0f;
            down = -w;
        }
        const float lo = box.min[i], hi = box.max[i];
        // In a volume from 0 to 100, a low edge of a box 30 wide with target 90 would put the far
        // side at 120, so the target becomes 70.
        if (p[i] + up > lo && p[i] + up > hi) p[i] = std::max(lo, hi) - up;
        if (p[i] + down < lo && p[i] + down < hi) p[i] = std::min(lo, hi) - down;
    }
    return p;
}

void ROIManager::DragEdge(const glm::vec3& target) {
    if (m_highlightedEdge < 0 || size_t(m_highlightedEdge) >= m_edges.size() || !Finite(target)) return;
    const glm::vec3 point = ClampEdgeDragPoint(target);
    const auto& [a, b] = m_edges[size_t(m_highlightedEdge)];
    const glm::vec3 d = point - (a + b) * 0.5f;
    // Both corners move by the same amount, so the box keeps its size and m_dimensions is left
    // alone.
    m_min += d;
    m_max += d;
    InvalidateRoiCounts();
}

// Shrinks the box until the blocks it can touch at the fixed level fit into the cache. Level 0, or
// no fixed level, means no limit. m_dimensions is not updated here; DragCorner does that after the
// call.
void ROIManager::LimitRoiForFixedResolutionLevel() {
    int level = 0;
    if (!m_host) return;
    m_host->GetFixedLevel(level);
    if (level < 1) return;
    aabbf box;
    if (!m_host->GetBoundingBox(box)) return;
    // Each level halves the block, so at level 2 a block spans a quarter of the volume on every
    // axis.
    const float s = std::pow(0.5f, float(level));
    const glm::vec3 block = s * (box.max - box.min);
    if (block.x == 0.0f || block.y == 0.0f || block.z == 0.0f || !Finite(block)) return;
    glm::vec3 t = glm::ceil((m_max - m_min) / block);
    if (!Finite(t)) return;
    const double n = double(m_host->GetMaxCachedBlockCount());
    // A box t blocks long that is not aligned to the grid can touch t + 1 of them, hence the added
    // one per axis. The lambda holds t by reference and so follows the reductions below.
    auto needed = [&t] { return std::trunc(double(t.x + 1.0f) * double(t.y + 1.0f) * double(t.z + 1.0f)); };
    if (n >= needed()) return;
    bool reduced = false;
    while (n < needed()) {
        const float m = std::max({t.x, t.y, t.z});
        if (!(m > 1.0f)) break;
        // Takes a block off the longest axis, x before y before z on a tie. For room for 20
        // blocks, (3, 2, 2) needs 36, (2, 2, 2) needs 27, and (1, 2, 2) needs 18 and fits.
        const int axis = t.x == m ? 0 : (t.y == m ? 1 : 2);
        t[axis] -= 1.0f;
        reduced = true;
    }
    const glm::vec3 c = (m_min + m_max) * 0.5f;
    if (n < needed() && n >= 1.0) {
        // One block per axis may still straddle two blocks on each: more than a small cache
        // holds. The block that holds the centre is then the box, one block to cache.
        const float cells = std::pow(2.0f, float(level));
        // The clamp matters when the centre lies on the far face. At level 2 in a volume from 0 to
        // 100, a centre at 100 gives index 4, which is brought back to 3, the block from 75 to
        // 100.
        const glm::vec3 k = glm::clamp(glm::floor((c - box.min) / block), glm::vec3(0.0f), glm::vec3(cells - 1.0f));
        m_min = ClampToBoundingBox(box.min + k * block);
        m_max = ClampToBoundingBox(box.min + (k + 1.0f) * block);
        return;
    }
    if (!reduced) return;
    // The size is now in whole blocks, also on axes that were not reduced. A side may therefore
    // have grown and reach past the volume, which the clamp cuts off.
    const glm::vec3 half = t * block * 0.5f;
    m_min = ClampToBoundingBox(c - half);
    m_max = ClampToBoundingBox(c + half);
}

bool ROIManager::IsRoiValid() const {
    // A hidden box restricts nothing, so its size does not matter.
    if (!m_showRoi) return true;
    return !(m_dimensions.x < 2.0f || m_dimensions.y < 2.0f || m_dimensions.z < 2.0f);
}

bool ROIManager::SetNormalizedRoiBB(const glm::vec3& low, const glm::vec3& high, bool show) {
    aabbf box;
    if (!UsableBox(m_host, box)) return false;
    const glm::vec3 extent = box.max - box.min;
    // The inverse of the normalisation: 0.25 in a volume from 0 to 200 becomes 50. SetRoiBB then
    // sorts and clamps the corners.
    SetRoiBB(box.min + low * extent, box.min + high * extent, show);
    return true;
}

ROIManager::aabbf ROIManager::GetNormalizedRoiForMarchingCubes() const {
    aabbf box;
    // The unit box stands for the whole volume, used when the region is hidden or there is no
    // extent to divide by.
    if (!m_showRoi || !UsableBox(m_host, box)) return aabbf{glm::vec3(0.0f), glm::vec3(1.0f)};
    const glm::vec3 extent = box.max - box.min;
    return aabbf{(glm::min(m_min, m_max) - box.min) / extent, (glm::max(m_min, m_max) - box.min) / extent};
}
