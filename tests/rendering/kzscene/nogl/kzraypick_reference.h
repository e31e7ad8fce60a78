// The answers a ray pick must give, by a loop over every triangle with the same exact tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace RayPickReference {

struct Soup {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    glm::vec3 Corner(size_t triangle, int k) const {
        const uint32_t i = indices[3 * triangle + k];
        return {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
    }
    size_t Triangles() const { return indices.size() / 3; }
};

struct BruteForce {
    const Soup& soup;
    bool Ray(glm::vec3 o, glm::vec3 d, float& distance, int& count) const;
    bool BoxEmpty(glm::vec3 a, glm::vec3 b) const;
    bool Sphere(glm::vec3 c, float r) const;
};

}  // namespace RayPickReference
