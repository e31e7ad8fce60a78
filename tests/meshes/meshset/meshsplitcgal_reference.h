#pragma once
// CGAL's split of a triangle mesh by a plane (Polygon_mesh_processing::split), as a reference
// for the engine's cut: the area on each side of the plane and the vertices the split added.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace QvTest {

struct CgalSplit {
    double positiveArea = 0.0;
    double negativeArea = 0.0;
    size_t addedVertices = 0;
};

CgalSplit SplitWithCgal(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                        const glm::vec3& point, const glm::vec3& normal);

// The same split made `rounds` times on copies of one mesh, each timed alone (the copy is made
// outside the timing), for the cut's benchmark: the milliseconds of each round, and the
// vertices the split added and the triangles it ended with.
struct CgalSplitTimes {
    std::vector<double> milliseconds;
    size_t addedVertices = 0;
    size_t triangles = 0;
};

CgalSplitTimes TimeCgalSplits(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                              const glm::vec3& point, const glm::vec3& normal, int rounds);

}  // namespace QvTest
