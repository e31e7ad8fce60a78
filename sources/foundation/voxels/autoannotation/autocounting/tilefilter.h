#pragma once
// The counting filters on the processor, over one tile's region of its node's block: one
// channel smoothed by the counting kernel (the same taps and weights as the GPU pass), then
// each voxel's distance to the background (below the threshold), encoded in 8 bits as the
// climber reads it: 0 on the background, 64 d below 2 voxels, then 128 + 16 (d - 2) up to
// 255; 255 where the region holds no background. The distance is the exact Euclidean one
// (separable lower envelopes), measured with the voxel size scaled so that its finest axis is
// one voxel. Each call writes only into the result and the caller's buffers, so tiles run on
// as many threads as there are, without copies of the volume.
#include <vector>

#include <glm/vec3.hpp>

class Raster;

namespace AutoCount {

// Scratch space one thread keeps from tile to tile.
struct TileBuffers {
    std::vector<float> rows;     // the channel, smoothed along x, over the rows the region reaches
    std::vector<float> planes;   // then along y
    std::vector<float> line;     // one line of squared distances
    std::vector<float> envelope; // the lower envelope's breaks
    std::vector<int> parabolas;  // and its parabolas
    std::vector<float> distance; // squared distances of the region
};

// The taps of one axis for a window of `size` voxels: at most five offsets with their weights.
int KernelTaps(int size, int offsets[5], float weights[5]);

// Fills `out` (R8, region size) from `node` (any voxel type; normalised as the GPU samples it)
// over the region from `regionMin` of `regionSize`, reads outside the node clamped to its edge.
// `kernel` is the window in the node's voxels per axis. False (nothing written) when the node
// is empty or the region is.
bool FilterTile(const Raster& node, int channel, const glm::ivec3& regionMin, const glm::ivec3& regionSize,
                const glm::ivec3& kernel, float threshold, const glm::vec3& voxelSize, Raster& out,
                TileBuffers& buffers);

}  // namespace AutoCount
