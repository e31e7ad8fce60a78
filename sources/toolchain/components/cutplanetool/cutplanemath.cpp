/*
 * Converts a hand-held pose into planes in project coordinates and turns dial steps into slab
 * widths. Both plane functions take their normal from ProjectNormal and answer all-zero planes
 * when the pose has no usable image, which callers must test for before storing the result.
 */
#include "toolchain/components/cutplanetool/cutplanemath.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "toolchain/components/cutplanetool/cutplanegeometry.h"

namespace {

constexpr float k_widthStep = 0.001f;
constexpr float k_narrowest = 0.001f;
constexpr float k_widest = 0.5f;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The project-space unit normal, or zero when there is none.
glm::vec3 ProjectNormal(const glm::mat4& worldToProject, const glm::vec3& normal, bool snap) {
    // The w of 0 keeps the matrix's translation out of a direction.
    const glm::vec3 mapped(worldToProject * glm::vec4(normal, 0.0f));
    const float length = glm::length(mapped);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec3(0.0f);
    const glm::vec3 n = mapped / length;
    // Snapping follows the mapping, so the axis is one of the project's and not of the world's.
    return snap ? SnapNormalToAxis(n) : n;
}

}  // namespace

int SlabStepDirection(int previous, int current, int steps) {
    const int last = steps - 1;
    if (previous == current) return 0;
    // The wraps are tested before the plain comparison, which would read 24 to 0 as a backward
    // turn. A jump such as 3 to 7 still counts as one detent.
    if (previous == last && current == 0) return 1;
    if (previous == 0 && current == last) return -1;
    return current > previous ? 1 : -1;
}

float StepSlabWidth(float width, int direction) {
    // Each limit stops one direction only: at 0.5 a backward detent changes nothing, while a
    // forward one gives 0.499.
    if (direction > 0 && width > k_narrowest) return width - k_widthStep;
    if (direction < 0 && width < k_widest) return width + k_widthStep;
    return width;
}

glm::vec4 ProjectCutPlane(const glm::mat4& worldToProject, const glm::vec3& point, const glm::vec3& normal, bool snap) {
    const glm::vec3 n = ProjectNormal(worldToProject, normal, snap);
    const glm::vec3 q(worldToProject * glm::vec4(point, 1.0f));
    if (n == glm::vec3(0.0f) || !Finite(q)) return glm::vec4(0.0f);
    // Choosing d as -n.q puts the mapped point on the plane. With an identity map, point (0, 2, 0)
    // and normal (0, -1, 0) give (0, -1, 0, 2).
    return glm::vec4(n, -glm::dot(n, q));
}

std::pair<glm::vec4, glm::vec4> ProjectSlab(const glm::mat4& worldToProject, const glm::vec3& point,
                                            const glm::vec3& normal, float width, bool snap) {
    const glm::vec3 n = ProjectNormal(worldToProject, normal, snap);
    const glm::vec3 q0(worldToProject * glm::vec4(point, 1.0f));
    const glm::vec3 q1(worldToProject * glm::vec4(point + width * normal, 1.0f));
    if (n == glm::vec3(0.0f) || !Finite(q0) || !Finite(q1)) return {glm::vec4(0.0f), glm::vec4(0.0f)};
    // The second plane is flipped so that both are positive between them. With an identity map,
    // the origin, normal (0, 0, 1) and width 0.1, the planes are (0, 0, 1, 0) and (0, 0, -1, 0.1),
    // both positive for z between 0 and 0.1.
    return {glm::vec4(n, -glm::dot(n, q0)), glm::vec4(-n, glm::dot(n, q1))};
}
