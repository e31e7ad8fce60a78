/*
 * Moves 16-bit mask blocks between CPU rasters and the driver's 3D textures. Every access goes
 * through At, which filters out unusable nodes, and DownSample is a Fetch of parent and children
 * followed by at most one Hold. The textures belong to the caller.
 */
#include "volume/octreedriver/texturemaskblocks.h"

#include <epoxy/gl.h>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"

// Null for a node out of range or a texture without a GL name; a non-null result may still hold no
// block, which HoldsBlock checks.
VoxelTexture* TextureMaskBlocks::At(int node) const {
    if (node < 0 || static_cast<size_t>(node) >= m_textures.size()) return nullptr;
    VoxelTexture& texture = m_textures[static_cast<size_t>(node)];
    return texture.GetID() != 0 ? &texture : nullptr;
}

bool TextureMaskBlocks::HoldsBlock(int node) const {
    const VoxelTexture* texture = At(node);
    return texture && texture->IsValid();
}

void TextureMaskBlocks::Hold(int node, const Raster& raster) {
    VoxelTexture* texture = At(node);
    if (!texture) return;
    if (!raster.Valid() || raster.GetDataType() != Raster::R16) {
        QVWARN("Mask block %d refused: not a 16-bit raster", node);
        return;
    }
    texture->Upload(raster);
    // Mask values are labels: never blend neighbouring ones.
    texture->Bind(6);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture->Unbind();
}

Raster TextureMaskBlocks::Fetch(int node) {
    if (!HoldsBlock(node)) return Raster();
    const VoxelTexture& texture = *At(node);
    Raster raster = Raster::ConstructEmpty(Raster::R16, texture.GetSize());
    if (!raster.Valid()) return Raster();
    // Painting passes write through images; make their stores visible to the read-back.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    // Pack alignment is global GL state that other code may have changed. At 4, a row of 5 voxels
    // takes 12 bytes, not 10.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(texture.GetID(), 0, GL_RED, GL_UNSIGNED_SHORT, static_cast<GLsizei>(raster.GetDataSize()),
                      raster.GetBuffer().get());
    return raster;
}

void TextureMaskBlocks::Release(int node) {
    if (VoxelTexture* texture = At(node)) texture->Clear();
}

void TextureMaskBlocks::DownSample(int parent, const std::vector<int>& children, uint32_t bitMask, int treeK) {
    // Starting from the parent's present values keeps the octants whose bit is clear: mask 5
    // recombines children 0 and 2 only.
    Raster target = Fetch(parent);
    if (!target.Valid()) return;
    const MaskSampleMode mode = m_bitMode ? MaskSampleMode::BitUnion : MaskSampleMode::Largest;
    bool changed = false;
    // The limit of 32 keeps the shift within the mask's width.
    for (size_t i = 0; i < children.size() && i < 32; ++i) {
        if (!(bitMask & (1u << i))) continue;
        const Raster child = Fetch(children[i]);
        if (child.Valid()) changed |= DownSampleMaskOctant(target, child, static_cast<int>(i), treeK, mode);
    }
    if (changed) Hold(parent, target);
}
