#pragma once
// Mask voxel values: a mask id, or in bit mode one bit per mask, 1 << (id - 1).
#include <cstdint>

// A 16-bit voxel holds the bits of masks 1 to 16 only.
constexpr int k_maxBitModeMaskId = 16;

// The voxel bit of mask `id` in bit mode; 0 (reported) for an id outside 1 to 16, which would
// otherwise shift past the voxel and paint nothing or another mask.
uint16_t BitModeMaskValue(int id);
