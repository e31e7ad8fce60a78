#pragma once
// Where the mask blocks of the current frame live while they are painted: GPU textures in
// the octree driver, plain rasters here. The mask octree file code reaches them only
// through this interface, so it runs (and is tested) without a GL context.
#include <cstdint>
#include <map>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

class MaskBlockHolder {
public:
    virtual ~MaskBlockHolder() = default;
    // Whether the node holds a mask block (rather than the empty placeholder).
    virtual bool HoldsBlock(int node) const = 0;
    // Makes an R16 raster of the padded block size the node's mask block (an upload).
    virtual void Hold(int node, const Raster& raster) = 0;
    // The node's mask block read back; empty when it holds none.
    virtual Raster Fetch(int node) = 0;
    // Returns the node to the placeholder.
    virtual void Release(int node) = 0;
    // Rebuilds the parent's block from the children whose bit is set in `bitMask`
    // (children[i] is child digit i); the other parts of the parent stay as they are.
    virtual void DownSample(int parent, const std::vector<int>& children, uint32_t bitMask, int treeK) = 0;
};

// How a 2x2x2 cell of child voxels (2x2x1 for a quadtree) becomes one parent voxel.
enum class MaskSampleMode : int {
    Largest = 1,    // mask ids: the largest id of the cell, so any painted voxel stays visible
    BitUnion = 2,   // bit-mode masks: every mask present in the cell
};

// Writes child digit `digit`'s half-resolution image into its part of `parent` (both R16 of
// the same size, x and y even, z even for K = 8). False when the rasters do not fit.
bool DownSampleMaskOctant(Raster& parent, const Raster& child, int digit, int treeK,
                          MaskSampleMode mode = MaskSampleMode::Largest);

// Mask blocks as rasters in memory: the reference the GPU holder is tested against, and
// what runs without a renderer.
class RasterMaskBlocks : public MaskBlockHolder {
public:
    bool HoldsBlock(int node) const override { return m_blocks.count(node) != 0; }
    void Hold(int node, const Raster& raster) override { m_blocks[node] = raster; }
    Raster Fetch(int node) override;
    void Release(int node) override { m_blocks.erase(node); }
    void DownSample(int parent, const std::vector<int>& children, uint32_t bitMask, int treeK) override;

    // The block itself (painting writes into it); null when the node holds none.
    Raster* Find(int node);

private:
    std::map<int, Raster> m_blocks;
};
