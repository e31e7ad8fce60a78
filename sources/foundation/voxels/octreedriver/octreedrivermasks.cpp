// The driver's mask octree file and its mask textures as mask blocks.
#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "configsettings/configmanager.h"
#include "foundation/voxels/octreedriver/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/maskoctree.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/octreedriver/texturemaskblocks.h"
#include "kzframework/kzassert.h"
#include "kzframework/kztexture/kzglcontext.h"
#include "projectfileio/maskoctreefile.h"

// Null until ResetMaskOctree has run with enabled true. The pointer stays owned by the driver and
// dies at the next reset.
MaskBlockHolder* OctreeDriver::GetMaskBlocks() const { return m_textureMaskBlocks.get(); }

// Both objects are dropped before the enabled test, so after a call with enabled false, binding,
// painting and saving all return early at their null checks.
void OctreeDriver::ResetMaskOctree(bool enabled, int pyramidHeight) {
    m_textureMaskBlocks.reset();
    m_maskOctree.reset();
    if (!enabled) return;
    // A project that reports no frames still gets a layout of one frame.
    const MaskOctreeLayout layout{m_paddedBlockSize, m_treeK, std::max(m_project.GetFrameCount(), 1), pyramidHeight};
    m_maskOctree = std::make_unique<MaskOctree>(ProjectIO::MaskOctreePathFor(m_project.GetPathToQvgFile()), layout);
    m_maskOctree->SetDemoMode(ConfigManager::GetBoolVariable("demoMode"));
    // The new octree starts at the frame the driver remembers, which SetFrame may have stored
    // while there was no octree.
    m_maskOctree->SetFrame(m_frame);
    m_maskOctree->OpenMaskOctree();
    m_textureMaskBlocks = std::make_unique<TextureMaskBlocks>(m_maskTextures);
}

// Reads the block on first use, then binds its texture to unit 6. True means that a texture was
// bound, not that the block was read: after a failed read the slot's present texture is bound.
bool OctreeDriver::BindMaskBlock(int node) {
    if (!m_maskOctree || !m_textureMaskBlocks || node < 0 || node >= m_nodeCount) return false;
    if (!KZ::HasCurrentGLContext()) return false;
    if (!m_textureMaskBlocks->HoldsBlock(node)) {
        m_maskOctree->ReadMaskBlocks({node}, *m_textureMaskBlocks);
        // Asked again after the read, so that only blocks that really arrived are counted.
        if (m_textureMaskBlocks->HoldsBlock(node)) ++m_maskTextureCount;
    }
    m_maskTextures[size_t(node)].Bind(6);
    return true;
}

// Paints the brush into one block and marks it for saving. True only when the block was painted; a
// bad node, a block already handled, one outside the brush or one that cannot be read gives false.
bool OctreeDriver::PrepareMaskBlockForPainting(int node, const float blockBox[6], const float volumeBox[6],
                                               const float roiBox[6]) {
    if (!m_maskOctree || !m_textureMaskBlocks || !m_renderer || node < 0 || node >= m_nodeCount) return false;
    if (static_cast<size_t>(node) >= m_maskRasterUpdated.size() || m_maskRasterUpdated[size_t(node)]) return false;
    // Set before the brush test, so a block that the brush misses is not tested again either until
    // ResetMaskRasterUpdated(false) reopens it.
    m_maskRasterUpdated[size_t(node)] = true;
    // The brush lives in the volume's unit cube; the boxes come in the volume box's units.
    float unitBox[6];
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = volumeBox[3 + axis] - volumeBox[axis];
        // A flat axis gets scale 0 instead of a division by zero. With a volume from 0 to 200, a
        // block from 50 to 100 becomes 0.25 to 0.5.
        const float scale = extent > 0.0f ? 1.0f / extent : 0.0f;
        unitBox[axis] = (blockBox[axis] - volumeBox[axis]) * scale;
        unitBox[3 + axis] = (blockBox[3 + axis] - volumeBox[axis]) * scale;
    }
    if (m_renderer->IsBlockOutsideBrush(unitBox)) return false;
    // Noted before PrepareMaskBlock, which can itself bring the block in; without it a block
    // already held would be counted twice.
    const bool held = m_textureMaskBlocks->HoldsBlock(node);
    // An unreadable record keeps the placeholder: painting it would later overwrite the
    // stored block with a blank one.
    if (!m_maskOctree->PrepareMaskBlock(node, *m_textureMaskBlocks) || !m_textureMaskBlocks->HoldsBlock(node))
        return false;
    if (!held) ++m_maskTextureCount;
    // Bound as layered, so the shader reaches the whole texture and not a single layer.
    glBindImageTexture(0, m_maskTextures[size_t(node)].GetID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
    // A true result closes all blocks to further painting until the flags are reset; this block is
    // still marked below, since it has been painted.
    if (m_renderer->PaintMaskBlock(blockBox, volumeBox, roiBox)) ResetMaskRasterUpdated(true);
    m_maskOctree->MarkMaskBlockUpdated(node);
    return true;
}

// True closes every block to PrepareMaskBlockForPainting, false opens them all again.
void OctreeDriver::ResetMaskRasterUpdated(bool value) {
    std::fill(m_maskRasterUpdated.begin(), m_maskRasterUpdated.end(), value);
}

void OctreeDriver::ClearMaskNodes() {
    ResetMaskRasterUpdated(true);
    if (KZ::HasCurrentGLContext())
        for (VoxelTexture& texture : m_maskTextures)
            if (texture.IsValid()) texture.Clear();
    m_maskTextureCount = 0;
}

void OctreeDriver::SetFrame(int frame) {
    m_frame = frame;
    if (m_maskOctree) m_maskOctree->SetFrame(frame);
}

// Writes the edited blocks, then down-samples those that reached the file. The result counts only
// blocks saved by the loop here; failed ones are logged and marked as updated again.
int OctreeDriver::SaveEditedMaskBlocks() {
    if (!m_maskOctree || !m_textureMaskBlocks) return 0;
    m_maskOctree->SaveUpdatedMaskBlocks(*m_textureMaskBlocks);
    int saved = 0;
    std::set<int> failed;
    // A negative node ends the loop.
    for (int node = m_maskOctree->GetNextMaskBlockToSave(true); node >= 0;
         node = m_maskOctree->GetNextMaskBlockToSave(true)) {
        const Raster block = m_textureMaskBlocks->Fetch(node);
        if (block.Valid() && m_maskOctree->SaveMaskBlock(m_maskOctree->GetFrame(), node, block)) {
            ++saved;
        } else {
            Print(LogError, "Failed saving mask block %d", node);
            m_maskOctree->MarkMaskBlockUpdated(node);
            failed.insert(node);
        }
        // Cleared after each block, whether it was saved or not.
        m_maskOctree->SetIsSavingMaskBlock(false);
    }
    // A local copy, so it outlives the clearing of the octree's own set and failed blocks can be
    // taken out of it.
    std::set<int> edited = m_maskOctree->GetBlockIDsForDownSample();
    m_maskOctree->ClearBlockIDsForDownSample();
    // A block that is not on file keeps its texture: down-sampling would release it.
    for (int node : failed) edited.erase(node);
    if (!edited.empty()) m_maskOctree->DownSampleMaskBlocks(std::move(edited), false, *m_textureMaskBlocks);
    return saved;
}

// Serves the dense mask only; in octree mask mode it does nothing. The sources are handed over
// before PaintMask, so a dilation step in the same draw works with the current draw list.
void OctreeDriver::RunDenseMaskPasses(const aabbf& bounds) {
    if (!m_renderer || m_renderer->IsOctreeMaskMode()) return;
    if (m_renderer->GetDilationState() == 2) {
        const glm::vec3 extent = bounds.max - bounds.min;
        const glm::vec3 scale = glm::vec3(extent.x > 0.0f ? 1.0f / extent.x : 0.0f,
                                          extent.y > 0.0f ? 1.0f / extent.y : 0.0f,
                                          extent.z > 0.0f ? 1.0f / extent.z : 0.0f);
        std::vector<DilationSource> sources;
        for (const DrawEntry& entry : m_drawList) {
            // Strict comparisons: a block from 0 to 10 does not overlap a region from 10 to 20.
            const bool overlaps = glm::all(glm::lessThan(entry.bounds.min, m_roiMax)) &&
                                  glm::all(glm::greaterThan(entry.bounds.max, m_roiMin));
            if (!overlaps || entry.id < 0 || static_cast<size_t>(entry.id) >= m_blockSlots.size()) continue;
            // Box corners are stored relative to the bounds, 0 to 1 along each axis that has an
            // extent.
            sources.push_back({(entry.bounds.min - bounds.min) * scale, (entry.bounds.max - bounds.min) * scale,
                               m_blockSlots[size_t(entry.id)].texture.GetID()});
        }
        m_renderer->SetDilationSources(sources);
    }
    // Probes and a running dilation advance one step per draw even with no paint pending.
    if (m_renderer->IsPaintPending() || m_renderer->IsProbeRequested() || m_renderer->GetDilationState() != 0)
        m_renderer->PaintMask();
    if (m_renderer->HasQueuedPaintStrokes()) m_renderer->ProcessPaintQueue();
}
