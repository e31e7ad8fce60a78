#pragma once
// The exact per-triangle tests behind KZ::RayPick. The tree only decides which triangles
// to test; every answer comes from these functions, so a loop over all triangles with
// them gives the same answers. Each returns false for non-finite input.
#include <glm/vec3.hpp>

namespace KZ {
namespace RayPickPrimitives {

// Ray o + t d, t >= 0, against a triangle seen from both sides; `t` is written on a hit.
bool RayTriangle(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& v0, const glm::vec3& v1,
                 const glm::vec3& v2, float& t);
// Axis-aligned box (centre, half extents) touching a triangle, boundary included.
bool BoxTriangle(const glm::vec3& centre, const glm::vec3& halfExtents, const glm::vec3& v0, const glm::vec3& v1,
                 const glm::vec3& v2);
// Sphere (centre, squared radius) touching a triangle, boundary included.
bool SphereTriangle(const glm::vec3& centre, float radiusSquared, const glm::vec3& v0, const glm::vec3& v1,
                    const glm::vec3& v2);

}  // namespace RayPickPrimitives
}  // namespace KZ
