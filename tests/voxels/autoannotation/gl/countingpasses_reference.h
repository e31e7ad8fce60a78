// Processor references of the counting passes' contracts, and the balls they are run on:
// loops over every voxel (and its neighbourhood), in their own file so that they build
// optimised.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

namespace CountingPassesReference {

// Balls of distance values as the distance pass encodes them, over background 0.
Raster Balls(const glm::ivec3& size, uint32_t seed, std::vector<glm::vec3>* centres = nullptr);

// The smoothing convolution of the 16-bit `input`'s region at `regionMin` of size `region`
// with a separable Gaussian of `kernel` voxels (at most five taps per axis, clamped at the
// input's edges), as 8-bit values.
Raster Convolution(const Raster& input, const glm::ivec3& regionMin, const glm::ivec3& region, int kernel);

// The encoded distance of each voxel of `thresholded` to the nearest voxel below
// 255 * `threshold`, searched within 12 voxels; 255 everywhere without `anyBackground`.
Raster DistanceField(const Raster& thresholded, float threshold, bool anyBackground);

}  // namespace CountingPassesReference
