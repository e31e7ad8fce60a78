#pragma once
// An axis-aligned float box in a volume's model coordinates: node bounds, regions of
// interest, volume bounds.
#include <glm/vec3.hpp>

struct aabbf {
    glm::vec3 min{0.0f, 0.0f, 0.0f};
    glm::vec3 max{0.0f, 0.0f, 0.0f};

    glm::vec3 Center() const { return (min + max) * 0.5f; }
    bool operator==(const aabbf& other) const { return min == other.min && max == other.max; }
};
