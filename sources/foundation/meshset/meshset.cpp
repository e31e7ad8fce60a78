/*
 * Converts clip planes from project space to mesh-set space once, when they are set, so IsKept can
 * test points without matrix work. Changing the set transform or local matrix afterwards does not
 * move planes already stored.
 */
#include "foundation/meshset/meshset.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

void MeshSet::SetCutPlane(const glm::vec4& plane, int index) {
    if (index < 0 || index >= k_cutPlaneCount) return;
    const glm::mat4 toMeshSet = glm::inverse(GetSetMatrix());
    const glm::vec3 n(plane);
    const glm::vec4 m = toMeshSet * glm::vec4(n, 0.0f);
    m_cutPlanePoints[size_t(index)] = toMeshSet * glm::vec4(-plane.w * n, 1.0f);
    const float length = glm::length(m);
    // A zero normal makes the dot product in IsKept 0, so such a plane clips nothing.
    m_cutPlaneNormals[size_t(index)] = length > 0.0f ? m / length : glm::vec4(0.0f);
}

void MeshSet::SetCutPlaneCount(int count) { m_cutPlaneCount = std::clamp(count, 0, int(k_cutPlaneCount)); }

bool MeshSet::IsKept(const glm::vec3& point) const {
    for (int i = 0; i < m_cutPlaneCount; ++i)
        if (glm::dot(point - glm::vec3(m_cutPlanePoints[size_t(i)]), glm::vec3(m_cutPlaneNormals[size_t(i)])) < 0.0f)
            return false;
    return true;
}
