// The driver's mask octree file and its mask textures as mask blocks.
#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/maskblocksaver.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/texturemaskblocks.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kzglcontext.h"
#include "projectfileio/maskoctreefile.h"

// Mask voxels live in one texture per octree node, and these methods move them between those
// textures, the mask octree file and the paint shaders. ResetMaskOctree creates the file object
// and the texture holder as a pair, and the block methods do nothing while either is null. Drawing
// loads a recorded block on first use; painting prepares a block, paints it and marks it updated,
// so that SaveEditedMaskBlocks can write it back while a GL context is current. Outside octree
// mask mode, RunDenseMaskPasses drives the renderer's painting and dilation instead.
MaskBlockHolder* OctreeDriver::GetMaskBlocks() const { return m_textureMaskBlocks.get(); }

// With `enabled` false both members stay null, which switches off binding, painting and saving of
// mask blocks. This method doesn't call SaveEditedMaskBlocks, so callers must deal with pending
// edits beforehand.
void OctreeDriver::ResetMaskOctree(bool enabled, int pyramidHeight) {
    m_textureMaskBlocks.reset();
    m_maskOctree.reset();
    if (!enabled) return;
    const MaskOctreeLayout layout{m_paddedBlockSize, m_treeK, std::max(m_project.GetFrameCount(), 1), pyramidHeight};
    m_maskOctree = std::make_shared<MaskOctree>(ProjectIO::MaskOctreePathFor(m_project.GetPathToQvgFile()), layout);
    m_maskOctree->SetDemoMode(ConfigManager::GetBoolVariable("demoMode"));
    // SetFrame forwards only to an octree that exists, so a new one must be given the driver's
    // current frame here.
    m_maskOctree->SetFrame(m_frame);
    m_maskOctree->OpenMaskOctree();
    m_textureMaskBlocks = std::make_unique<TextureMaskBlocks>(m_maskTextures);
}

// True means a texture was bound to unit 6, not that the node has a stored mask. If the read
// leaves the block unheld, the count stays as it was and the node's existing texture is bound.
bool OctreeDriver::BindMaskBlock(int node) {
    if (!m_maskOctree || !m_textureMaskBlocks || node < 0 || node >= m_nodeCount) return false;
    if (!KZ::HasCurrentGLContext()) return false;
    // A node never painted has no record: it draws with its empty texture, nothing to read.
    if (!m_textureMaskBlocks->HoldsBlock(node) && m_maskOctree->HasRecord(m_maskOctree->GetFrame(), node)) {
        m_maskOctree->ReadMaskBlocks({node}, *m_textureMaskBlocks);
        if (m_textureMaskBlocks->HoldsBlock(node)) ++m_maskTextureCount;
    }
    m_maskTextures[size_t(node)].Bind(6);
    return true;
}

// Returns true only when the block went through the paint pass. Each node is tried once per round:
// its flag is set before the brush test and the read, so a node rejected by either is not tried
// again until ResetMaskRasterUpdated(false).
bool OctreeDriver::PrepareMaskBlockForPainting(int node, const float blockBox[6], const float volumeBox[6],
                                               const float roiBox[6]) {
    if (!m_maskOctree || !m_textureMaskBlocks || !m_renderer || node < 0 || node >= m_nodeCount) return false;
    if (static_cast<size_t>(node) >= m_maskRasterUpdated.size() || m_maskRasterUpdated[size_t(node)]) return false;
    m_maskRasterUpdated[size_t(node)] = true;
    // The brush lives in the volume's unit cube; the boxes come in the volume box's units.
    float unitBox[6];
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = volumeBox[3 + axis] - volumeBox[axis];
        // A flat axis gets scale 0, which avoids a division by zero and puts both block faces at
        // 0. Otherwise, with a volume from -2 to 2 the scale is 0.25, and a block from 0 to 1 maps
        // to 0.5 to 0.75.
        const float scale = extent > 0.0f ? 1.0f / extent : 0.0f;
        unitBox[axis] = (blockBox[axis] - volumeBox[axis]) * scale;
        unitBox[3 + axis] = (blockBox[3 + axis] - volumeBox[axis]) * scale;
    }
    if (m_renderer->IsBlockOutsideBrush(unitBox)) return false;
    // Remembered before the block is prepared, so that only a newly held block raises the texture
    // count.
    const bool held = m_textureMaskBlocks->HoldsBlock(node);
    // An unreadable record keeps the placeholder: painting it would later overwrite the
    // stored block with a blank one.
    if (!m_maskOctree->PrepareMaskBlock(node, *m_textureMaskBlocks) || !m_textureMaskBlocks->HoldsBlock(node))
        return false;
    if (!held) ++m_maskTextureCount;
    // GL_TRUE binds all slices of the level, so the shader can read and write the whole block
    // through image unit 0.
    glBindImageTexture(0, m_maskTextures[size_t(node)].GetID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
    if (MaskEditMode() == 0)
        SetPaintUniforms(m_renderer->GetMaskOctreePaintShader(), node,
                         !ConfigManager::GetBoolVariable("maskBlank") && !m_renderer->IsOctreeStrokeUnrestricted());
    // A true result flags all nodes as done, which ends the round: later calls return early until
    // the flags are reset to false.
    if (m_renderer->PaintMaskBlock(blockBox, volumeBox, roiBox)) ResetMaskRasterUpdated(true);
    m_maskOctree->MarkMaskBlockUpdated(node);
    return true;
}

// True closes the painting round for all nodes; false opens a new one.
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

// The saver is copied first because detaching empties the member before the saver is told. A
// registered saver takes charge of the closing; without one, edited blocks are saved here
// directly.
void OctreeDriver::CloseMaskBlocks(bool detach) {
    MaskBlockSaver* saver = m_maskBlockSaver;
    if (detach) m_maskBlockSaver = nullptr;
    if (saver)
        saver->OnMaskBlocksClosing(detach);
    else
        SaveEditedMaskBlocks();
}

int OctreeDriver::SaveEditedMaskBlocks() {
    // Edited blocks live in textures: without the context they cannot be read back.
    if (!m_maskOctree || !m_textureMaskBlocks || !KZ::HasCurrentGLContext()) return 0;
    return m_maskOctree->SaveEditedMaskBlocks(*m_textureMaskBlocks);
}

void OctreeDriver::RunDenseMaskPasses(const aabbf& bounds) {
    if (!m_renderer || m_renderer->IsOctreeMaskMode()) return;
    // Only dilation state 2 needs the source list, which must be handed over before PaintMask
    // advances the dilation below.
    if (m_renderer->GetDilationState() == 2) {
        const glm::vec3 extent = bounds.max - bounds.min;
        const glm::vec3 scale = glm::vec3(extent.x > 0.0f ? 1.0f / extent.x : 0.0f,
                                          extent.y > 0.0f ? 1.0f / extent.y : 0.0f,
                                          extent.z > 0.0f ? 1.0f / extent.z : 0.0f);
        std::vector<DilationSource> sources;
        for (const DrawEntry& entry : m_drawList) {
            // The comparisons are strict, so a block that only touches the region is left out: one
            // ending at 0.2 on an axis where the region starts at 0.2 gives no source.
            const bool overlaps = glm::all(glm::lessThan(entry.bounds.min, m_roiMax)) &&
                                  glm::all(glm::greaterThan(entry.bounds.max, m_roiMin));
            if (!overlaps || entry.id < 0 || static_cast<size_t>(entry.id) >= m_blockSlots.size()) continue;
            sources.push_back({(entry.bounds.min - bounds.min) * scale, (entry.bounds.max - bounds.min) * scale,
                               m_blockSlots[size_t(entry.id)].texture.GetID()});
        }
        m_renderer->SetDilationSources(sources);
    }
    // The uniforms must be in the carve shader before PaintMask runs. The dense passes take node
    // 0's block texture as the data that tells visible voxels.
    if (m_renderer->IsPaintPending() && MaskEditMode() == 0)
        SetPaintUniforms(m_renderer->GetCarveShader(), 0, !ConfigManager::GetBoolVariable("maskBlank"));
    // Probes and a running dilation advance one step per draw even with no paint pending.
    if (m_renderer->IsPaintPending() || m_renderer->IsProbeRequested() || m_renderer->GetDilationState() != 0)
        m_renderer->PaintMask();
    if (m_renderer->HasQueuedPaintStrokes()) {
        // Each stroke's flags then say whether it keeps to the visible volume.
        SetPaintUniforms(m_renderer->GetCarveShader(), 0, true);
        m_renderer->ProcessPaintQueue();
    }
}

// Without a host or a current region manager the mode is 0, so masks are painted normally.
int OctreeDriver::MaskEditMode() const {
    OctreeRoiServices* roi = m_core ? m_core->GetCurrentRoiServices() : nullptr;
    return roi ? roi->GetMaskEditMode() : 0;
}

// Leaves `shader` in use and, when painting is limited to visible voxels, the block's data texture
// on unit 0. Otherwise only the flag is written, and the threshold uniforms keep their earlier
// values.
void OctreeDriver::SetPaintUniforms(KZ::Shader* shader, int nodeId, bool visible) {
    if (!shader || !shader->IsLinked()) return;
    // Without the block's data there is nothing to tell visible voxels by: the brush then
    // paints all it covers rather than nothing.
    VoxelTexture* block = nodeId >= 0 && nodeId < m_nodeCount ? &m_blockSlots[size_t(nodeId)].texture : nullptr;
    const RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (!block || !block->IsValid() || !render) visible = false;
    shader->Use();
    const KZ::ProgramUniforms set(*shader);
    set.Int("u_paintVisible", visible ? 1 : 0);
    if (!visible) return;
    block->Bind(0);
    // An empty project counts as one channel, and the upper limit matches the four components of
    // the threshold vectors. With two channels, components 2 and 3 are zeroed below.
    const int channels = std::clamp(m_project.IsEmpty() ? 1 : int(m_project.GetChannelCount()), 1, 4);
    auto [low, high] = render->GetNativeThresholds(channels);
    // Channels the data lacks read as 0 (alpha as 1): they show nothing.
    for (int i = channels; i < 4; ++i) low[i] = high[i] = 0.0f;
    set.Vec4("u_nativeThresholdLow", low);
    set.Vec4("u_nativeThresholdHigh", high);
}
