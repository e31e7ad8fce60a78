#pragma once
// Where a cut plane meets the project's box, for drawing the plane's outline. A plane is
// (n, d) with n.x + d = 0 (n need not be unit length).
#include <array>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// The points where the plane crosses the box's twelve edges, in edge order: the four edges
// along x (from min.x, for (y, z) = (min, min), (max, min), (min, max), (max, max)), then those
// along y, then along z. An edge met exactly at its start adds nothing, one met at its end adds
// its end; edges parallel to the plane add nothing. At most six points for a box with volume.
std::vector<glm::vec3> IntersectPlaneWithBox(const glm::vec4& plane, const glm::vec3& boxMin, const glm::vec3& boxMax);

// The four box corners nearest to the plane (distance |n.c + d| / |n|), nearest first; corners
// at equal distance keep the fixed corner order. For a plane of zero normal every distance is
// taken as 0.
std::array<glm::vec3, 4> NearestBoxCorners(const glm::vec4& plane, const glm::vec3& boxMin, const glm::vec3& boxMax);

// The unit axis of v's component of largest magnitude (the lowest axis on a tie, x for the
// zero vector), +1 when that component is above 0, else -1.
glm::vec3 SnapNormalToAxis(const glm::vec3& v);

// The polygon of the outline: consecutive equal points dropped, the rest ordered around the
// first point by the turn about the plane's normal, equal neighbours dropped again.
std::vector<glm::vec3> OrderOutline(std::vector<glm::vec3> points, const glm::vec3& normal);
