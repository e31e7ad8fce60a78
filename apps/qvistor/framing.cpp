/*
 * Collects the eight world corners of what is to be shown and searches for the camera distance at
 * which they fill a wanted share of the picture. Corner sets come from a volume's bounding box,
 * from the shown plot, or from the box around two such sets. FramingDistance accepts any of them,
 * because it looks only at the points and not at their order.
 */
#include "apps/qvistor/framing.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "scene/scatterplot/visualization.h"
#include "volume/octreedriver/itransformation.h"
#include "interactiveobject/interactiveobject.h"
#include "projects/voxelproject/voxelproject.h"

namespace QvApp {

std::array<glm::vec3, 8> WorldCorners(const ITransformation& transformation) {
    const aabbf box = transformation.GetBoundingBox();
    std::array<glm::vec3, 8> corners;
    // Bits 0, 1 and 2 of the index choose the upper end on x, y and z: corner 5 (binary 101) is
    // max x, min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                              (corner & 4) ? box.max.z : box.min.z);
        corners[size_t(corner)] = transformation.LocalToWorld(local);
    }
    return corners;
}

bool ShownPlotCorners(VoxelProject& project, std::array<glm::vec3, 8>& corners) {
    const auto& plots = project.GetMultivariateDataMap();
    const auto found = plots.find(project.GetCurrentMultivariateDataSource());
    // Source 0 counts as no plot even if the map holds it; corners stays untouched on false.
    if (found == plots.end() || found->first == 0 || !found->second->IsVisible()) return false;
    const glm::mat4 model = found->second->GetBox()->GetModelMatrix();
    // The plot's box is the unit cube from 0 to 1 in its own space, placed by the model matrix.
    for (int i = 0; i < 8; ++i)
        corners[size_t(i)] = glm::vec3(model * glm::vec4(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), 1.0f));
    return true;
}

std::array<glm::vec3, 8> EnclosingCorners(const std::array<glm::vec3, 8>& a, const std::array<glm::vec3, 8>& b) {
    glm::vec3 lo = a[0], hi = a[0];
    for (const auto* set : {&a, &b})
        for (const glm::vec3& corner : *set) {
            lo = glm::min(lo, corner);
            hi = glm::max(hi, corner);
        }
    std::array<glm::vec3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[size_t(i)] = glm::vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    return corners;
}

namespace {

// The largest projected corner, in units of the picture's half-extent; infinite when a
// corner is not in front of the eye.
float ProjectedExtent(const std::array<glm::vec3, 8>& corners, const glm::vec3& centre, const glm::vec3& toEye,
                      float distance, float fx, float fy) {
    const glm::vec3 eye = centre + distance * toEye;
    const glm::vec3 forward = -toEye;
    glm::vec3 right = glm::cross(forward, glm::vec3(0.0f, 0.0f, 1.0f));
    // Looking straight along z makes the cross product vanish, and normalizing it would divide by
    // zero.
    if (glm::length(right) < 1e-6f) right = glm::vec3(1.0f, 0.0f, 0.0f);
    right = glm::normalize(right);
    const glm::vec3 up = glm::cross(right, forward);
    float extent = 0.0f;
    for (const glm::vec3& corner : corners) {
        const glm::vec3 v = corner - eye;
        const float z = glm::dot(v, forward);
        // Infinity exceeds any finite share, so the search moves the eye further back.
        if (z <= 0.0f) return INFINITY;
        // Depth divides the offset, and 1 is the picture's edge: with fy = 1, a corner 1 above the
        // axis at depth 2 gives 0.5.
        extent = std::max({extent, std::fabs(glm::dot(v, right)) / z * fx, std::fabs(glm::dot(v, up)) / z * fy});
    }
    return extent;
}

}  // namespace

float FramingDistance(const std::array<glm::vec3, 8>& corners, const glm::vec3& toEye, float fieldOfViewDegrees,
                      float aspect, float share) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& corner : corners) centre += corner / 8.0f;
    float radius = 0.0f;
    for (const glm::vec3& corner : corners) radius = std::max(radius, glm::length(corner - centre));
    // A box shrunk to a point would otherwise leave no interval to search.
    radius = std::max(radius, 1e-3f);
    // A 90 degree field of view gives fy = 1; an aspect of 2 then gives fx = 0.5.
    const float fy = 1.0f / std::tan(glm::radians(fieldOfViewDegrees) * 0.5f);
    const float fx = fy / std::max(aspect, 1e-3f);
    // The extent shrinks as the eye moves away: halve the interval until it is found.
    float nearer = radius * 1.001f, farther = radius * 1000.0f;
    for (int step = 0; step < 60; ++step) {
        const float middle = 0.5f * (nearer + farther);
        if (ProjectedExtent(corners, centre, toEye, middle, fx, fy) > share)
            nearer = middle;
        else
            farther = middle;
    }
    // This end moves only to distances whose extent is within the share, so rounding leaves the
    // box slightly small rather than too large.
    return farther;
}

}  // namespace QvApp
