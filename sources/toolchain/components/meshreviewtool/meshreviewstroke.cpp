/*
 * Turns the frames of a held trigger into spaced review markers and settles the stroke on release.
 * Begin arms it with a reference point, Place moves that reference to each marker it adds, and End
 * disarms it, commits the markers and may erase one.
 */
#include "toolchain/components/meshreviewtool/meshreviewstroke.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshset.h"

void MeshReviewStroke::Begin(const glm::vec3& reference) {
    m_reference = reference;
    m_drawing = true;
}

glm::vec3 MeshReviewStroke::MarkerDirection(const glm::vec3& direction) {
    const float length = glm::length(direction);
    if (!std::isfinite(length) || !(length > 0.0f)) return glm::vec3(0.0f);
    return direction / length;
}

bool MeshReviewStroke::Place(MeshReviewPointManager& points, const std::shared_ptr<SurfaceMesh>& mesh,
                             const glm::vec3& p, const glm::vec3& direction, int colour, float scale, bool needsHit) {
    if (!m_drawing || !mesh || colour == k_eraser) return false;
    if (!std::isfinite(scale) || !(scale > 0.0f)) return false;
    if (needsHit && p == glm::vec3(0.0f)) return false;
    // A pose that is no number (a runtime's glitch) would be stored as one.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    // With a scale of 2 the threshold is 0.0125 project units, which is again 0.025 in the scene.
    const float threshold = k_spacing / scale;
    // The negated test also refuses a NaN distance, so a reference that is no number places
    // nothing.
    if (!(glm::distance(p, m_reference) > threshold)) return false;
    points.CountGrade(p, colour);
    points.AddPoint(p, MarkerDirection(direction), colour, mesh);
    m_reference = p;
    return true;
}

bool MeshReviewStroke::End(MeshReviewPointManager& points, const MeshSet& set,
                           const std::shared_ptr<SurfaceMesh>& mesh, const glm::mat4& world, const glm::vec3& p,
                           const glm::vec3& scene, int colour, bool mayErase) {
    m_drawing = false;
    // Runs for every colour, before the eraser test can return.
    points.CommitStroke(mesh);
    if (colour != k_eraser || !mayErase) return false;
    const MeshReviewPointManager::PointMarker nearest = points.GetNearestPoint(p, &set);
    if (nearest.id < 0) return false;
    // The reach is measured in scene coordinates, so the set's scale does not change it.
    const glm::dvec3 at = glm::dvec3(glm::vec3(world * glm::vec4(nearest.position, 1.0f)));
    if (!(glm::distance(at, glm::dvec3(scene)) < k_eraseReach)) return false;
    points.RemoveReviewMeshPoint(nearest, &set);
    points.RemovePoint(nearest, mesh);
    return true;
}
