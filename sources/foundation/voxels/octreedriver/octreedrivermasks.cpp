// The driver's mask octree file and its mask textures as mask blocks.
#include <filesystem>

#include "configsettings/configmanager.h"
#include "foundation/voxels/octreedriver/maskoctree.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/octreedriver/texturemaskblocks.h"
#include "kzframework/kztexture/kzglcontext.h"
#include "projectfileio/maskoctreefile.h"

MaskBlockHolder* OctreeDriver::GetMaskBlocks() const { return m_textureMaskBlocks.get(); }

void OctreeDriver::ResetMaskOctree(bool enabled, int pyramidHeight) {
    m_textureMaskBlocks.reset();
    m_maskOctree.reset();
    if (!enabled) return;
    const MaskOctreeLayout layout{m_paddedBlockSize, m_treeK, std::max(m_project.GetFrameCount(), 1), pyramidHeight};
    m_maskOctree = std::make_unique<MaskOctree>(ProjectIO::MaskOctreePathFor(m_project.GetPathToQvgFile()), layout);
    m_maskOctree->SetDemoMode(ConfigManager::GetBoolVariable("demoMode"));
    m_maskOctree->SetFrame(m_frame);
    m_maskOctree->OpenMaskOctree();
    m_textureMaskBlocks = std::make_unique<TextureMaskBlocks>(m_maskTextures);
}

bool OctreeDriver::BindMaskBlock(int node) {
    if (!m_maskOctree || !m_textureMaskBlocks || node < 0 || node >= m_nodeCount) return false;
    if (!KZ::HasCurrentGLContext()) return false;
    if (!m_textureMaskBlocks->HoldsBlock(node)) m_maskOctree->ReadMaskBlocks({node}, *m_textureMaskBlocks);
    return true;
}
