#pragma once
// The GPU mask pass: before a block is marched, a compute program turns the block's voxels,
// its mask texture and the region into one mask value per voxel, read back into the block's
// raster. The byte form keeps the raster's byte layout (the mask byte at the channel's bytes
// of each voxel, for binary marching); the label form gives one 16-bit label per voxel.
// Frame thread only: it issues OpenGL calls and waits for the read-back.
#include <array>
#include <cstdint>
#include <string>

#include "meshes/marchingcubes/blockaddressing.h"

class Raster;
class VoxelTexture;
namespace KZ {
class Shader;
}

namespace MarchingCubes {

// Texture and image units of the pass's program.
constexpr int k_maskPassColormapUnit = 5;
constexpr int k_maskPassMaskUnit = 6;
constexpr int k_maskPassVoxelUnit = 7;
constexpr int k_maskPassByteImageUnit = 1;
constexpr int k_maskPassLabelImageUnit = 2;

// The region's voxel range in a block: minimum x, y, z, then maximum x, y, z (inclusive);
// -1 in a component leaves that face of the block open.
using VoxelRange = std::array<int32_t, 6>;

// Whether the current context can run the pass (OpenGL 4.5: compute dispatch, image binding,
// memory barriers, direct texture read-back); `why` says what is missing.
bool CanRunMaskPass(std::string* why = nullptr);

// The range for a block of `size` voxels from its clip flags (ComputeBlockClip) and the region
// relative to the block: a face whose flag is 0 gets -1.
VoxelRange MaskPassRange(const BlockClipFlags& flags, const Box& relativeRegion, const glm::ivec3& size);

// Runs the pass over `raster` (the block with its border), which is overwritten with the mask.
// With splitByLabel the raster must hold two bytes per voxel (R16, or RHF, which becomes R16).
// False (logged) without OpenGL 4.5, for an empty raster, a region with no
// extent, a block wider than a 3D texture or a GL error.
bool RunMaskPass(Raster& raster, KZ::Shader& program, VoxelTexture& maskTexture, const VoxelRange& range,
                 const Box& region, const Box& blockBox, int channel, int bytesPerChannel, bool splitByLabel,
                 bool cullOnly, bool maskType);

}  // namespace MarchingCubes
