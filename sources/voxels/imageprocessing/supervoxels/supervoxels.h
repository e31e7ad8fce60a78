#pragma once
// Supervoxels of one block: simple linear iterative clustering in three dimensions. Seeds sit
// on a regular grid (in physical units, so that anisotropic voxels give round segments) inside
// the foreground; each foreground voxel joins the seed nearest in the combined distance of
// intensity (samples scaled to 0..1, channels averaged) divided by the compactness and of
// position divided by the grid step; the seeds move to their members' means, ten times.
// Pure and thread-safe: it reads only its arguments.
#include <atomic>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

struct SupervoxelStats {
    int segments = 0;
    int iterations = 0;
};

// Labels 1..255 (one byte per voxel) inside the foreground, 0 outside. `channels` samples of
// 1, 2 or 4 bytes (unsigned integers) or 4-byte floats make a voxel. An empty raster for a
// mismatch of sizes, a bad segment count or compactness, an empty foreground, or when `stop`
// turned true.
Raster Slic3D(const Raster& image, const Raster& foreground, int channels, const glm::vec3& voxelSize,
              float compactness, int segments, SupervoxelStats* stats = nullptr,
              const std::atomic<bool>* stop = nullptr);
