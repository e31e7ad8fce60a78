/*
 * Does the index arithmetic of the block tree and decides whether a box needs finer blocks. The
 * numbering functions give a node its level, ChildBounds halves a parent box on the way down, and
 * the resulting box goes to IsRefinementNeeded, which tests frustum, detail, cut planes and region
 * in turn. Nothing here keeps state, so the frame and loader threads can both call in, each with
 * its own CullState.
 */
#include "volume/octreedriver/octreenodes.h"

#include <algorithm>
#include <cmath>

#include "kzframework/kzassert.h"

namespace OctreeNodes {

int64_t Power(int64_t K, int e) {
    int64_t r = 1;
    for (int i = 0; i < e; ++i) r *= K;
    return r;
}

int64_t NodeCount(int K, int height) {
    if (K < 2 || height < 0) return 0;
    return (Power(K, height + 1) - 1) / (K - 1);
}

int64_t FirstNodeOfLevel(int K, int level) {
    if (K < 2 || level <= 0) return 0;
    return (Power(K, level) - 1) / (K - 1);
}

// Climbs to the root and counts the steps: with K = 8, node 20 goes to (20 − 1) / 8 = 2, then to
// 0, so its level is 2.
int Depth(int64_t node, int K) {
    int depth = 0;
    if (K < 2) return 0;
    while (node > 0) {
        node = (node - 1) / K;
        ++depth;
    }
    return depth;
}

aabbf ChildBounds(const aabbf& parent, int i, int K) {
    if (K != 8 && K != 4) {
        QVASSERT(false, "Tree arity %d is not supported", K);
        return aabbf{};
    }
    QVASSERT(i >= 0 && i < K, "Child index %d outside the tree arity %d", i, K);
    const glm::vec3 centre = parent.Center();
    aabbf child = parent;
    const bool split[3] = {true, true, K == 8};
    for (int axis = 0; axis < 3; ++axis) {
        if (!split[axis]) continue;
        if ((i >> axis) & 1)
            child.min[axis] = centre[axis];
        else
            child.max[axis] = centre[axis];
    }
    return child;
}

bool IsBoxBehindPlane(const aabbf& box, const glm::vec4& plane) {
    float best = plane.w;
    // Sums the corner farthest along the plane normal; if even that one is negative, the whole box
    // is behind.
    for (int k = 0; k < 3; ++k) best += std::max(plane[k] * box.min[k], plane[k] * box.max[k]);
    return best < 0.0f;
}

bool Overlaps(const aabbf& box, const glm::vec3& min, const glm::vec3& max) {
    for (int k = 0; k < 3; ++k)
        if (!(box.min[k] < max[k] && box.max[k] > min[k])) return false;
    return true;
}

float VoxelsPerRadian(const aabbf& box, const glm::vec3& eye, const glm::ivec3& blockSize) {
    const glm::vec3 c = box.Center();
    const glm::vec3 r = (box.max - box.min) * 0.5f;
    glm::vec3 q;
    for (int k = 0; k < 3; ++k) q[k] = std::fabs(eye[k] - c[k]) - r[k];
    const glm::vec3 outside = glm::max(q, glm::vec3(0.0f));
    // Signed distance from the eye to the box surface, negative inside, where the function gives 0
    // and no positive detail limit stops refinement.
    const float t = std::sqrt(outside.x * outside.x + outside.y * outside.y + outside.z * outside.z) +
                    std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    if (std::isnan(t) || t < 0.0f) return 0.0f;
    glm::vec3 v;
    for (int k = 0; k < 3; ++k) v[k] = float(blockSize[k]) / std::atan((box.max[k] - box.min[k]) / t);
    // For v = (3, 7, 5) this is max(min(5, 7), min(7, 3)) = 5.
    return std::max(std::min(v.z, std::max(v.y, v.x)), std::min(v.y, v.x));
}

bool IsRefinementNeeded(const CullState& s, const aabbf& bounds) {
    if (s.mode == 0) {
        // Returns ahead of the frustum, the cut planes and the region, so none of them limits a
        // forced load.
        if (s.forceHighRes) return true;
        if (!s.frustum.IntersectsBox(bounds)) return false;
        if (VoxelsPerRadian(bounds, s.eye, s.blockSize) > s.blockStop * s.lodScale) return false;
    }
    for (int i = 0; i < s.cutPlaneCount && i < int(s.cutPlanes.size()); ++i) {
        const glm::vec4& p = s.cutPlanes[i];
        if (p == glm::vec4(0.0f)) break;
        if (IsBoxBehindPlane(bounds, p)) return false;
    }
    if (s.roiActive) return Overlaps(bounds, s.roiMin, s.roiMax);
    return true;
}

}  // namespace OctreeNodes
