#pragma once
// The camera's view volume: a perspective of 60 degrees vertically, aspect 1.6, from 0.07 to
// 100 units; its eight corners in the camera's own space (corner k: x from bit 0, y from bit 1,
// z from bit 2 of k; clear -1, set +1 in the normalised volume).
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Viewfinder {

constexpr float k_fieldOfView = 60.0f;
constexpr float k_aspect = 1.6f;
constexpr float k_near = 0.07f;
constexpr float k_far = 100.0f;

glm::mat4 Projection();
std::array<glm::vec3, 8> Corners();

}  // namespace Viewfinder
