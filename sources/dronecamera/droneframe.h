#pragma once
// The frame of a camera at a position looking at a target, z up: left (horizontal), up and
// forward. Defined for every input: looking straight up or down keeps the given horizontal
// left, and a target on (or not finite at) the position looks along that left's forward.
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct DroneFrame {
    glm::vec3 left{-1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 0.0f, 1.0f};
    glm::vec3 forward{0.0f, 1.0f, 0.0f};

    // Columns left, up, forward.
    glm::mat3 Rotation() const { return glm::mat3(left, up, forward); }
    // Columns left, up, forward and (position, 1).
    glm::mat4 Matrix(const glm::vec3& position) const;
};

// fallbackLeft should be the left of the previous frame; when it is not a usable horizontal
// direction (-1, 0, 0) is taken.
DroneFrame MakeDroneFrame(const glm::vec3& from, const glm::vec3& target,
                          const glm::vec3& fallbackLeft = glm::vec3(-1.0f, 0.0f, 0.0f));
