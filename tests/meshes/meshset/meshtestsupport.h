#pragma once
// Small meshes for the mesh tests: a tetrahedron with its corner at an offset.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meshes/meshset/surfacemesh.h"

namespace QvTest {

inline const std::vector<glm::vec3> k_tetrahedronCorners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
inline const std::vector<uint32_t> k_tetrahedronFaces{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

// With its pick structure, not new, opaque.
inline std::shared_ptr<SurfaceMesh> Tetrahedron(const std::string& name, const glm::vec3& offset = glm::vec3(0.0f)) {
    auto mesh = std::make_shared<SurfaceMesh>(name);
    std::vector<glm::vec3> corners = k_tetrahedronCorners;
    for (glm::vec3& c : corners) c += offset;
    std::string error;
    EXPECT_TRUE(mesh->SetTriangles(corners, k_tetrahedronFaces, error)) << error;
    mesh->BuildPickStructure(false);
    mesh->SetNew(false);
    return mesh;
}

}  // namespace QvTest
