#pragma once
// Mask blocks held as the driver's 3D textures, one per node, for the mask octree file
// code. A node holds a block when its texture is not the 4 x 4 x 4 placeholder. Frame
// thread only (it talks to the current OpenGL context).
#include <vector>

#include "volume/octreedriver/maskblockholder.h"
#include "volume/octreedriver/voxeltexture.h"

class TextureMaskBlocks : public MaskBlockHolder {
public:
    // `textures` is indexed by node and must outlive this object; nodes beyond it hold
    // nothing and take nothing.
    explicit TextureMaskBlocks(std::vector<VoxelTexture>& textures, bool bitMode = false)
        : m_textures(textures), m_bitMode(bitMode) {}

    bool HoldsBlock(int node) const override;
    void Hold(int node, const Raster& raster) override;
    Raster Fetch(int node) override;
    void Release(int node) override;
    // Reads the parent and its children back and combines them on the CPU, the same rule
    // as RasterMaskBlocks, then uploads the parent.
    void DownSample(int parent, const std::vector<int>& children, uint32_t bitMask, int treeK) override;

private:
    VoxelTexture* At(int node) const;

    std::vector<VoxelTexture>& m_textures;
    bool m_bitMode;
};
