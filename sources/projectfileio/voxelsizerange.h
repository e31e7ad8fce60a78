#pragma once
// The voxel sizes a project may hold: the scene scales the volume by them in single
// precision (the extent, and the squares and their reciprocals of the isotropy correction),
// so sizes far below or above these bounds, or too unlike each other, draw nothing.
#include <string>

#include <glm/vec3.hpp>

namespace ProjectIO {

constexpr float k_minVoxelSize = 1.0e-9f;
constexpr float k_maxVoxelSize = 1.0e6f;
// The largest over the smallest component.
constexpr float k_maxVoxelAnisotropy = 1.0e5f;

// True for finite sizes in [k_minVoxelSize, k_maxVoxelSize] whose components differ by at
// most k_maxVoxelAnisotropy times; otherwise false with the reason in `why` (when given).
bool IsDrawableVoxelSize(const glm::vec3& size, std::string* why = nullptr);

}  // namespace ProjectIO
