/*
 * Binds the driver to a project, sizes its GPU block cache and answers lookups by node id. Init
 * lays out the per-node arrays, then derives the cached-block limits from the block size and the
 * memory figure of RefreshVideoMemory. Queued loads share only the stream state, whose generation
 * and alive fields change under its mutex. Node ids index the per-node arrays directly, so the
 * lookups test them against m_nodeCount first.
 */
#include "volume/octreedriver/octreedriver.h"

#include <algorithm>
#include <climits>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/texturemaskblocks.h"
#include "voxels/projectsampletypes.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kztexture/kzglcontext.h"
#include "kzframework/stringencoding.h"

namespace {

// Trees beyond this many nodes per frame are refused: every node holds a texture slot.
constexpr int64_t k_maxNodes = int64_t(1) << 22;
constexpr int k_maskedVolumeEntries = 65536;
constexpr uint64_t k_minCachedBlocks = 27;

// Rounds up to a multiple of 4: 61 becomes 64, while 64 and 0 stay as they are.
int RoundUpTo4(int v) { return (v + 3) / 4 * 4; }

}  // namespace

OctreeDriver::OctreeDriver() : m_stream(std::make_shared<StreamShared>()) {
    m_maskIndex.index_magicword = ProjectIO::IO_INDEX_TABLE_DONE;
    // Until the volume draw hands over its camera, cull with a plain one.
    m_cullingCamera.SetNearFar(0.01f, 10000.0f);
    m_cullingCamera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    m_cullingCamera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
}

OctreeDriver::~OctreeDriver() {
    // Edited mask blocks are written while the textures still hold them.
    CloseMaskBlocks(true);
    {
        // A queued load that checks after this answers "not needed" without touching us.
        std::lock_guard<std::mutex> guard(m_stream->mutex);
        // Taking the lock also waits out a check that is already running against the shared state.
        m_stream->alive = false;
    }
    const bool gl = KZ::HasCurrentGLContext();
    for (size_t i = 0; i < m_maskTextures.size(); ++i) {
        if (i < m_maskRasterUpdated.size()) m_maskRasterUpdated[i] = true;
        if (gl && m_maskTextures[i].IsValid()) m_maskTextures[i].Clear();
    }
    m_maskTextureCount = 0;
}

void OctreeDriver::Init(ProjectIO::Project project, ITransformation* transformation, RenderSchemes* schemes,
                        DenseVoxelRenderer* renderer, OctreeDriverHost* core, bool isAttached) {
    // The mask blocks of the previous binding go with it: write the edited ones first.
    CloseMaskBlocks(false);
    {
        // Loads queued by an earlier binding are dropped by their check.
        std::lock_guard<std::mutex> guard(m_stream->mutex);
        ++m_stream->generation;
    }
    m_isAttached = isAttached;
    m_project = project;
    const bool hasProject = !m_project.IsEmpty();
    m_blockSize = hasProject ? m_project.GetBlockSize() : glm::ivec3(0);
    m_treeK = hasProject ? m_project.GetTreeK() : 8;
    const int height = hasProject ? m_project.GetPyramidHeight() : 0;
    int64_t nodes = hasProject ? OctreeNodes::NodeCount(m_treeK, height) : 0;
    // A refused tree becomes one of zero nodes: the arrays below are empty and the id checks turn
    // every node away.
    if ((m_treeK != 4 && m_treeK != 8) || nodes > k_maxNodes) {
        if (hasProject)
            Print(LogError, "Octree driver: a tree of arity %d and height %d is not supported", m_treeK, height);
        nodes = 0;
    }
    m_nodeCount = int32_t(nodes);

    const bool gl = KZ::HasCurrentGLContext();
    m_blockSlots.assign(size_t(m_nodeCount), BlockSlot{});
    if (gl)
        for (BlockSlot& slot : m_blockSlots) slot.texture.Create();
    m_absentBlocks.assign(size_t(m_nodeCount), false);
    m_leafNodes.assign(size_t(m_nodeCount), false);
    // INT64_MAX stands for a slot not used yet; Stamp replaces it with a counter that starts at 0,
    // so any stamped slot has the smaller value.
    m_lastUse.assign(size_t(m_nodeCount), INT64_MAX);
    m_cacheHeap.Clear();
    m_cacheHeap.values = &m_lastUse;

    int64_t blockBytes = 0;
    if (hasProject && glm::all(glm::greaterThan(m_blockSize, glm::ivec3(0)))) {
        const auto type = ProjectIO::DataTypeAndChannelToRasterType(m_project.GetDataType(), m_project.GetChannelCount());
        // The first factor is widened so that the product is formed in 64 bits. A 2048-voxel cube
        // of 2-byte voxels comes to 17,179,869,184 bytes, which the check below can then refuse.
        blockBytes = int64_t(Raster::GetBytesPerVoxel(type)) * m_blockSize.x * m_blockSize.y * m_blockSize.z;
    }
    if (blockBytes > INT32_MAX) {
        Print(LogError, "Octree driver: blocks of %lld bytes are too large to cache", static_cast<long long>(blockBytes));
        blockBytes = 0;
    }
    m_blockBytes = int32_t(blockBytes);

    m_transformation = transformation;
    m_renderSchemes = schemes;
    m_renderer = renderer;
    m_maskTextures.clear();
    m_maskRasterUpdated.clear();
    m_maskOctreePath.clear();
    m_paddedBlockSize = glm::ivec3(0);
    if (m_renderer) {
        m_paddedBlockSize = glm::ivec3(RoundUpTo4(m_blockSize.x), RoundUpTo4(m_blockSize.y), RoundUpTo4(m_blockSize.z));
        // Mask blocks and their passes take the block size.
        m_renderer->SetVolumeSize(m_blockSize);
        m_maskRasterUpdated.assign(size_t(m_nodeCount), true);
        m_maskTextures.resize(size_t(m_nodeCount));
        if (gl)
            for (VoxelTexture& texture : m_maskTextures) texture.Create();
        if (hasProject) {
            std::filesystem::path path = m_project.GetPathToQvgFile();
            path.replace_extension(".qvk");
            m_maskOctreePath = StringEncoding::BytesToWide(path.native());
        }
    }
    ResetMaskOctree(m_renderer != nullptr && hasProject && m_nodeCount > 0, height);

    m_core = core;
    m_frame = 0;
    m_useCounter = 0;
    m_useHeadClipping = true;
    m_cachedBlockCount = 0;
    m_maskTextureCount = 0;
    m_streamingBudget = 0x40000000;

    // Needs m_core, m_blockBytes and the cleared block count from above, since it asks the host
    // and may subtract what the cache holds.
    RefreshVideoMemory();
    // KiB times 8192 / 10 is 80 % of the memory in bytes: 1,000,000 KiB give 819,200,000. With
    // blocks of 524,288 bytes that is 1562 blocks, or 781 when each also carries a mask block of
    // the same size. The budget never falls below 27 blocks, even when the memory figure is
    // negative.
    m_cacheBudget = std::max<uint64_t>(uint64_t(std::max<int64_t>(m_availableVRam[0], 0)) * 8192 / 10,
                                       k_minCachedBlocks * uint64_t(m_blockBytes));
    m_maxCachedBlocks = m_blockBytes > 0 ? int32_t(std::min<uint64_t>(m_cacheBudget / uint64_t(m_blockBytes), INT32_MAX)) : 0;
    m_maskBlockBytes = 2 * m_paddedBlockSize.x * m_paddedBlockSize.y * m_paddedBlockSize.z;
    m_maxCachedBlocksWithMasks =
        m_blockBytes > 0 ? int32_t(std::min<uint64_t>(m_cacheBudget / uint64_t(m_blockBytes + m_maskBlockBytes), INT32_MAX)) : 0;

    m_lodScale = 1.0f;
    m_cutPlaneCount = 0;
    m_cutPlaneIndex = 0;
    {
        std::lock_guard<std::mutex> guard(m_cutPlaneMutex);
        m_cutPlanes.assign(10, glm::vec4(0.0f));
    }
    m_roiActive = false;
    m_countVolume = false;
    m_maskedVolumes = std::make_unique<float[]>(k_maskedVolumeEntries);
    m_maskID = 1;
    m_forceHighRes = false;
    m_resolutionMode = 0;
    const int maxLevel = ConfigManager::GetIntVariable("maxLevel");
    // The setting counts from 1, and 0 means the full height. With height 5, a setting of 0 gives
    // level 5, 3 gives 2 and 9 is held at 5.
    m_level = maxLevel != 0 ? std::clamp(maxLevel - 1, 0, height) : height;
    m_orthogonalPatchesEnabled = false;
    m_orthogonalPatchTransform = glm::mat4(1.0f);
    m_orthogonalPatchPosition = glm::vec3(0.0f);
    m_orthogonalPatchValue = 0.0f;
    m_maskPayloadOffset = 20;
    m_requests.clear();
    m_renderedBlocks.clear();
    m_stream->missingBlockCount = 0;
}

void OctreeDriver::RefreshVideoMemory() {
    VideoMemoryReport report = m_core ? m_core->QueryVideoMemory() : ReadVideoMemory();
    // A driver that answers 0 (or nothing) would refuse every block: fall back to a usable figure.
    if (report.kib <= 0) {
        const VideoMemoryReport fallback = ReadVideoMemory();
        // The fallback figure is treated as whole memory, so the cache's own use is subtracted
        // below.
        report.kib = fallback.kib;
        report.isFree = false;
    }
    int64_t kib = report.kib;
    if (!report.isFree) {
        // A whole-memory figure: what our own cache holds is no longer free. Below zero when
        // the cache holds more than the memory, so that the budget falls to 80 % of the
        // memory at once instead of shrinking by a fifth per frame.
        const int64_t usedKiB = m_cachedBlockCount.load() * int64_t(m_blockBytes) / 1024;
        // With 8,000,000 KiB and 2000 cached blocks of 524,288 bytes, 1,024,000 KiB are in use and
        // 6,976,000 remain.
        kib -= usedKiB;
    }
    m_availableVRam[0] = kib;
}

bool OctreeDriver::IsRendererInOctreeMaskMode() const {
    // While masks are painted block by block, mask textures share the cache's budget.
    return m_renderer && m_renderer->IsOctreeMaskMode();
}

void OctreeDriver::SetRoi(const glm::vec3& min, const glm::vec3& max) {
    m_roiMin = min;
    m_roiMax = max;
    m_roiActive = true;
}

// Planes past the tenth are dropped and unfilled slots are zero. The count is clamped on its own
// and does not follow the size of the list.
void OctreeDriver::SetCutPlanes(const std::vector<glm::vec4>& planes, int count) {
    std::lock_guard<std::mutex> guard(m_cutPlaneMutex);
    m_cutPlanes.assign(10, glm::vec4(0.0f));
    for (size_t i = 0; i < planes.size() && i < m_cutPlanes.size(); ++i) m_cutPlanes[i] = planes[i];
    m_cutPlaneCount = std::clamp(count, 0, 10);
}

bool OctreeDriver::IsSlotCurrent(int id) const {
    if (id < 0 || id >= m_nodeCount) return false;
    const BlockSlot& slot = m_blockSlots[size_t(id)];
    // A slot can still hold another frame's block, so being loaded is not enough.
    return slot.loaded && slot.frame == m_frame;
}

// Holds key framing back only while blocks are missing and one more would fit. Once the budget is
// full, waiting could go on for ever. With blocks of 524,288 bytes the budget set in Init takes
// 2048 of them.
bool OctreeDriver::CanKeyFramingProceed() const {
    const bool roomForOneMore = (m_cachedBlockCount.load() + 1) * int64_t(m_blockBytes) <= m_streamingBudget;
    return !(m_stream->missingBlockCount.load() > 0 && roomForOneMore);
}

int64_t OctreeDriver::GetMaxCachedBlockCount() const {
    return IsRendererInOctreeMaskMode() ? m_maxCachedBlocksWithMasks : m_maxCachedBlocks;
}

VoxelTexture* OctreeDriver::GetNodeByID(int id) {
    if (id < 0 || id >= m_nodeCount) return nullptr;
    return &m_blockSlots[size_t(id)].texture;
}

ProjectIO::BlockTicket OctreeDriver::RequestNodeBlock(int id) {
    if (id < 0 || id >= m_nodeCount || m_project.IsEmpty())
        return ProjectIO::BlockTicket::MakeFailed("node " + std::to_string(id) + " is outside the tree");
    return m_project.RequestBlock(m_frame, id);
}

// Refuses a raster whose size differs from the block size, before anything reaches the slot.
bool OctreeDriver::UploadNodeBlock(int id, const Raster& raster) {
    if (id < 0 || id >= m_nodeCount || !raster.Valid() || raster.GetSize() != m_blockSize) return false;
    StoreBlock(id, raster);
    return true;
}

std::vector<uint64_t> OctreeDriver::GetHeapEntries() {
    // The copy is made under the heap's lock, so the caller gets a consistent list that later
    // changes do not touch.
    std::lock_guard<std::mutex> guard(m_cacheHeap.lock);
    return m_cacheHeap.heap;
}
