/*
 * Adds up face normals per vertex for indexed triangles. Both public overloads forward to one
 * template, so 16-bit and 32-bit indices follow the same rules; the sums are returned without
 * being normalised.
 */
#include "meshes/meshset/vertexnormals.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace {

template <typename Index>
std::vector<glm::vec3> Accumulate(const std::vector<glm::vec3>& positions, const Index* indices, size_t indexCount) {
    std::vector<glm::vec3> sums(positions.size(), glm::vec3(0.0f));
    // One or two indices left over at the end are ignored.
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        const size_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // The cross product is twice the triangle's area long, which gives larger faces more
        // weight.
        const glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        // One NaN or infinite component makes the sum non-finite, so a single test covers all
        // three.
        if (!std::isfinite(n.x + n.y + n.z)) continue;
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    }
    return sums;
}

}  // namespace

std::vector<glm::vec3> AccumulateVertexNormals(const std::vector<glm::vec3>& positions, const uint16_t* indices,
                                               size_t indexCount) {
    return Accumulate(positions, indices, indexCount);
}

std::vector<glm::vec3> AccumulateVertexNormals(const std::vector<glm::vec3>& positions, const uint32_t* indices,
                                               size_t indexCount) {
    return Accumulate(positions, indices, indexCount);
}
