/*
 * Turns a plane and a box into the polygon to draw. IntersectPlaneWithBox yields crossings in edge
 * order, which OrderOutline then sorts into a loop; NearestBoxCorners supplies four points when a
 * caller has no crossing to use. Repeats are found by exact comparison, so the crossings must be
 * computed to match exactly at corners.
 */
#include "toolchain/components/cutplanetool/cutplanegeometry.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

std::vector<glm::vec3> IntersectPlaneWithBox(const glm::vec4& plane, const glm::vec3& boxMin, const glm::vec3& boxMax) {
    const glm::vec3 n(plane);
    const float d = plane.w;
    std::vector<glm::vec3> points;
    points.reserve(6);
    for (int axis = 0; axis < 3; ++axis) {
        // The two other axes, lower first; their corners in the fixed order.
        const int a = axis == 0 ? 1 : 0;
        const int b = axis == 2 ? 1 : 2;
        const float len = boxMax[axis] - boxMin[axis];
        const float denominator = n[axis] * len;
        for (int corner = 0; corner < 4; ++corner) {
            glm::vec3 start = boxMin;
            start[a] = (corner & 1) ? boxMax[a] : boxMin[a];
            start[b] = (corner & 2) ? boxMax[b] : boxMin[b];
            if (denominator == 0.0f || !std::isfinite(denominator)) continue;
            // Solves n.(start + t * len along the axis) + d = 0. For x = 0.25 in a unit box, n is
            // (1, 0, 0) and d is -0.25, so the four x edges give t = 0.25, while the y and z edges
            // have a zero denominator and are skipped.
            const float t = -(glm::dot(n, start) + d) / denominator;
            // Written as a negated range so that a NaN is rejected too.
            if (!(t > 0.0f && t <= 1.0f)) continue;
            glm::vec3 point = start;
            // At t = 1 the box's own coordinate is taken, because start + len may round
            // differently and DropRepeats would then miss a corner reached along two edges.
            point[axis] = t == 1.0f ? boxMax[axis] : start[axis] + t * len;
            points.push_back(point);
        }
    }
    return points;
}

std::array<glm::vec3, 4> NearestBoxCorners(const glm::vec4& plane, const glm::vec3& lo, const glm::vec3& hi) {
    const std::array<glm::vec3, 8> corners = {
        glm::vec3(hi.x, hi.y, hi.z), glm::vec3(lo.x, hi.y, hi.z), glm::vec3(hi.x, hi.y, lo.z),
        glm::vec3(lo.x, hi.y, lo.z), glm::vec3(lo.x, lo.y, lo.z), glm::vec3(lo.x, lo.y, hi.z),
        glm::vec3(hi.x, lo.y, lo.z), glm::vec3(hi.x, lo.y, hi.z),
    };
    const glm::vec3 n(plane);
    const float length = glm::length(n);
    std::array<std::pair<float, int>, 8> order;
    for (int i = 0; i < 8; ++i) {
        const float distance = length > 0.0f ? std::fabs(glm::dot(n, corners[size_t(i)]) + plane.w) / length : 0.0f;
        // A non-finite distance becomes 0, since a NaN would break the ordering the sort relies
        // on.
        order[size_t(i)] = {std::isfinite(distance) ? distance : 0.0f, i};
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<float, int>& x, const std::pair<float, int>& y) { return x.first < y.first; });
    return {corners[size_t(order[0].second)], corners[size_t(order[1].second)], corners[size_t(order[2].second)],
            corners[size_t(order[3].second)]};
}

glm::vec3 SnapNormalToAxis(const glm::vec3& v) {
    int axis = 0;
    // The strict comparison keeps the lower axis on a tie. (0.2, -0.9, 0.3) gives (0, -1, 0), and
    // the zero vector gives (-1, 0, 0).
    for (int k = 1; k < 3; ++k)
        if (std::fabs(v[k]) > std::fabs(v[axis])) axis = k;
    glm::vec3 result(0.0f);
    result[axis] = v[axis] > 0.0f ? 1.0f : -1.0f;
    return result;
}

namespace {

void DropRepeats(std::vector<glm::vec3>& points) {
    points.erase(std::unique(points.begin(), points.end()), points.end());
}

}  // namespace

std::vector<glm::vec3> OrderOutline(std::vector<glm::vec3> points, const glm::vec3& normal) {
    DropRepeats(points);
    if (points.size() > 2) {
        const glm::vec3 p0 = points.front();
        std::sort(points.begin() + 1, points.end(), [&](const glm::vec3& a, const glm::vec3& b) {
            // With the normal towards the viewer this runs clockwise around p0. It is a consistent
            // order only while the other points lie within a half turn seen from p0, as they do
            // for a corner of a convex outline.
            return glm::dot(glm::cross(a - p0, b - p0), normal) < 0.0f;
        });
    }
    // Sorting can bring together equal points that edge order had kept apart.
    DropRepeats(points);
    return points;
}
