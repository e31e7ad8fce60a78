#pragma once
// Area-weighted vertex normals of an indexed triangle mesh.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

// One sum per vertex of the unnormalised face normals (p1 - p0) x (p2 - p0) of the triangles
// that use it. A triangle naming a vertex that does not exist, or whose normal is not finite,
// adds nothing.
std::vector<glm::vec3> AccumulateVertexNormals(const std::vector<glm::vec3>& positions, const uint16_t* indices,
                                               size_t indexCount);
std::vector<glm::vec3> AccumulateVertexNormals(const std::vector<glm::vec3>& positions, const uint32_t* indices,
                                               size_t indexCount);
