#pragma once
// Surfaces of a region read whole: the region is marched as one block with a frame of outside
// voxels around it, so every surface closes where the region ends, and the meshes come back
// in the finest level's voxels of the volume (voxel (i, j, k) spans i..i+1, j..j+1, k..k+1).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster.h"

struct RegionSurfaceOptions {
    bool simplify = false;
    int smoothingIterations = 0;
    // The region's first voxel in its level, and the size of one of its voxels in finest voxels.
    glm::vec3 origin{0.0f};
    float scale = 1.0f;
};

namespace MarchingCubes {
struct MeshData;
}

struct RegionSurface {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    // The same surface as marching cubes left it, with packed normals: what a surface mesh
    // is filled from.
    std::shared_ptr<MarchingCubes::MeshData> mesh;
};

// One surface per label of an R16 label raster, in list order (empty where the label has no
// voxel). False with a reason for another raster, label 0 or a mesh too large for 32-bit indices.
bool MarchRegionLabels(const Raster& labels, const std::vector<uint16_t>& tags, const RegionSurfaceOptions& options,
                       std::vector<RegionSurface>& surfaces, std::string& error);
// The surface of the voxels whose sample of `channel` reaches `level` (read at the raster's own
// sample type: 8- and 16-bit integers, float). False with a reason for other formats or channels.
bool MarchRegionLevel(const Raster& volume, double level, int channel, const RegionSurfaceOptions& options,
                      RegionSurface& surface, std::string& error);
