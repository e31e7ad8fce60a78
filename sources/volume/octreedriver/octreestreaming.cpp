// The per-frame block streaming of the octree driver: which blocks the view needs, their
// requests to the project's loader, uploads into the GPU block cache and eviction.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"

#include "volume/octreedriver/maskblocksaver.h"
#include "volume/octreedriver/maskoctree.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

const glm::vec4 k_innerNodeColour(1.0f, 10.0f, 1.0f, 255.0f);
const glm::vec4 k_leafNodeColour(10.0f, 10.0f, 1.0f, 255.0f);

}  // namespace

// Runs one frame in a fixed order: budget, eye and frustum, level, cull state, traversal, loads,
// eviction. The traversal only collects requests; the loads work through them afterwards, so what
// it reads about the slots does not change under it.
void OctreeDriver::Update() {
    RefreshVideoMemory();
    // The blocks already held count as available memory, otherwise the budget would shrink as the
    // cache fills. With 100 MiB of blocks and 300 MiB free it is 80 % of 400, so 320 MiB.
    m_streamingBudget = std::max<int64_t>(
        (m_cachedBlockCount.load() * int64_t(m_blockBytes) + m_availableVRam[0] * 1024) * 80 / 100, 0);
    m_stream->missingBlockCount = 0;
    m_uploadedThisFrame = 0;
    if (m_project.IsEmpty() || m_nodeCount == 0 || m_project.GetFrameCount() == 0) return;

    const aabbf rootBounds = m_transformation ? m_transformation->GetBounds() : aabbf{};
    const KZ::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    if (m_useFakeHeadPosition)
        m_headPosition = m_fakeHeadPosition;
    else if (world)
        m_headPosition = world->GetTransformedCenter();
    else
        m_headPosition = m_cullingCamera.GetPosition();
    const glm::vec4 forward = world ? world->GetCombinedMatrix() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)
                                    : glm::vec4(m_cullingCamera.GetDirection(), 0.0f);
    const float forwardLength = glm::length(glm::vec3(forward));
    // A zero-length forward vector leaves the direction of the last frame in place instead of
    // dividing by zero.
    if (forwardLength > 0.0f) m_viewDirectionWorld = glm::vec3(forward) / forwardLength;

    m_cullingCamera.SetFrustum(1.0f, 1.0f, 0.9f, 1.2f);
    m_cullingCamera.SetPosition(m_headPosition);
    m_cullingCamera.UpdateProjection();
    const glm::mat4 model = m_transformation ? m_transformation->GetModelMatrix() : glm::mat4(1.0f);
    const glm::mat4 inverseModel = m_transformation ? m_transformation->GetInverseModelMatrix() : glm::mat4(1.0f);
    // The model matrix is part of the product, so the frustum is in the volume's own space and
    // node boxes are tested without being transformed. The eye goes through the inverse model
    // matrix for the same reason.
    m_frustum = Frustum::FromMatrix(m_cullingCamera.GetProjectionMatrix() * m_cullingCamera.GetViewMatrix() * model);
    m_eyePosition = glm::vec3(inverseModel * glm::vec4(m_headPosition, 1.0f));
    // With w = 0 the translation drops out and only the linear part acts on the direction. It can
    // scale, hence the normalisation.
    const glm::vec3 direction = glm::vec3(inverseModel * glm::vec4(m_viewDirectionWorld, 0.0f));
    if (glm::length(direction) > 0.0f) m_viewDirection = glm::normalize(direction);

    const int height = m_project.GetPyramidHeight();
    const int maxLevel = ConfigManager::GetIntVariable("maxLevel");
    const int previousLevel = m_level;
    // maxLevel counts levels from 1 and 0 means no limit. With height 5, a maxLevel of 3 gives
    // level 2 and a maxLevel of 9 is clamped to 5. Mode 2 ignores the setting and uses the finest
    // level.
    m_level = (m_resolutionMode != 2 && maxLevel != 0) ? std::clamp(maxLevel - 1, 0, height) : height;
    // Only a step to a finer level adjusts the region; staying or going coarser leaves it as it
    // is.
    if (m_resolutionMode == 1 && m_level > previousLevel) ClampRoiForLevel(m_level);

    FillCullState(rootBounds);
    m_showNodeBounds = ConfigManager::GetBoolVariable("showSubBoundBoxs");
    // SelectBlocks requests the children of a node but not the node itself, so in mode 0 nothing
    // else would load the root. The other modes request their blocks directly.
    if (m_resolutionMode == 0) LoadRoot();
    Stamp(0);
    m_requests.clear();
    if (m_project.GetFrameCount() == 0) return;

    if (m_resolutionMode == 0) {
        // A maxLevel of 0 starts the countdown at 0, and it goes on to −1, −2 and so on without
        // meeting the 1 that ends the descent, so it means no limit here too.
        SelectBlocks(0, rootBounds, maxLevel);
    } else {
        SelectBlocksAtLevel(0, rootBounds);
        DrawNodeBounds();
    }
    // The region holds for one Update and has to be set again for the next. It is cleared after
    // the traversal and DrawNodeBounds have read it but before the state is published, so the
    // loader thread checks its requests without a region.
    m_roiActive = false;
    m_cull.roiActive = false;
    PublishCullState();

    // Admission can run out partway through the list, so the nearest blocks come first. With
    // forceHighRes the traversal order is kept, and SelectBlocks already visits children nearest
    // first.
    if (!m_forceHighRes)
        std::sort(m_requests.begin(), m_requests.end(),
                  [](const BlockRequest& a, const BlockRequest& b) { return a.distance < b.distance; });
    for (const BlockRequest& request : m_requests) LoadRequestedBlock(request);
    // Uploads stamp their blocks after the traversal; the root stays the newest so that an
    // eviction in this very frame never takes it before the blocks drawn over it.
    if (m_resolutionMode == 0) Stamp(0);

    if (m_resolutionMode != 0) {
        // From here only Evict reads the streaming budget in this frame. AdmitBlock compares with
        // m_cacheBudget directly in these modes, so both apply the same limit.
        m_streamingBudget = int64_t(m_cacheBudget);
        if (m_resolutionMode == 2) HandOutMaskBlockToSave();
    }
    Evict();
}

void OctreeDriver::FillCullState(const aabbf& rootBounds) {
    m_cull.frustum = m_frustum;
    m_cull.eye = m_eyePosition;
    m_cull.blockSize = m_blockSize;
    m_cull.blockStop = ConfigManager::GetFloatVariable("blockStop");
    m_cull.lodScale = m_lodScale;
    m_cull.mode = m_resolutionMode;
    m_cull.forceHighRes = m_forceHighRes;
    {
        // Planes and count are copied under one lock, so the frame doesn't combine the planes of
        // one edit with the count of another.
        std::lock_guard<std::mutex> guard(m_cutPlaneMutex);
        // Unused places are zeroed so that planes from an earlier frame do not linger;
        // IsRefinementNeeded ends its list at the first zero plane. Planes beyond the array size
        // are left out.
        for (size_t i = 0; i < m_cull.cutPlanes.size(); ++i)
            m_cull.cutPlanes[i] = i < m_cutPlanes.size() ? m_cutPlanes[i] : glm::vec4(0.0f);
        m_cull.cutPlaneCount = m_cutPlaneCount;
    }
    m_cull.roiActive = m_roiActive;
    m_cull.roiMin = m_roiMin;
    m_cull.roiMax = m_roiMax;
}

// Takes the mutex that the stillNeeded check in LoadRequestedBlock holds, so the loader thread
// sees either the whole old state or the whole new one.
void OctreeDriver::PublishCullState() {
    std::lock_guard<std::mutex> guard(m_stream->mutex);
    m_stream->cull = m_cull;
}

// The root is the fallback under the whole view, so its check always answers true and the upload
// does not pass through AdmitBlock. A failed load is counted as missing but not marked absent,
// which leaves it to be tried again in the next Update.
void OctreeDriver::LoadRoot() {
    if (IsSlotCurrent(0)) return;
    const Raster raster = m_project.GetBlock(m_frame, 0, true, [] { return true; });
    if (!raster.Valid()) {
        ++m_stream->missingBlockCount;
        return;
    }
    StoreBlock(0, raster);
    if (m_core && m_core->IsTabletShown()) m_histogramRequested = true;
}

void OctreeDriver::ClampRoiForLevel(int level) {
    OctreeRoiServices* roi = m_core ? m_core->GetCurrentRoiServices() : nullptr;
    if (!roi || !roi->GetIsRoiDrawn()) return;
    if (roi->GetLocked()) {
        ITransformation* current = m_core->GetCurrentProjectTransformation();
        const aabbf bounds = current ? current->GetBounds() : (m_transformation ? m_transformation->GetBounds() : aabbf{});
        // The region spans 0.5^level of each edge from the minimum corner, the size of one octree
        // block at that level: level 3 on an edge of 512 gives 64.
        const float f = level == 2 ? 0.25f : std::pow(0.5f, float(level));
        roi->SelectRoiByID(0);
        roi->SetIsRoiDrawn(true);
        roi->SetRoiBB(bounds.min, bounds.min + (bounds.max - bounds.min) * f, true);
    } else {
        roi->LimitRoiForFixedResolutionLevel();
    }
}

// Goes down only once the children can replace their parent. Until then the node keeps its place
// and the children are requested, so refinement doesn't open holes in the picture.
void OctreeDriver::SelectBlocks(int a, const aabbf& bounds, int levelsLeft) {
    const bool leaf = !IsRefinementNeeded(bounds) || (levelsLeft == 1 && !m_forceHighRes);
    m_leafNodes[size_t(a)] = leaf;
    const int K = m_treeK;
    const int64_t firstChild = int64_t(a) * K + 1;
    // An absent child counts as available, since waiting for it would hold back its siblings for
    // good. If all children are absent there is nothing finer to go to, and the descent stops at
    // this node.
    bool allAvailable = true, allAbsent = true;
    for (int i = 0; i < K; ++i) {
        const int64_t c = firstChild + i;
        if (c >= m_nodeCount) break;
        if (!IsSlotCurrent(int(c)) && !m_absentBlocks[size_t(c)]) allAvailable = false;
        if (!m_absentBlocks[size_t(c)]) allAbsent = false;
    }
    const int height = m_project.GetPyramidHeight();
    // Nodes above the two finest levels are passed whatever is loaded, and those on the last but
    // one request the finest blocks. In a complete octree of height 3 that is a < 585 − 512 − 64 =
    // 9, so nodes 0 to 8 descend and 9 to 72 request.
    if (m_forceHighRes && height > 0)
        allAvailable = a < m_nodeCount - OctreeNodes::Power(K, height) - OctreeNodes::Power(K, height - 1);

    if (firstChild < m_nodeCount && !leaf && allAvailable && !allAbsent) {
        struct Child {
            int id;
            aabbf bounds;
            float distance;
        };
        // Init binds no tree but octrees and quadtrees, so eight places hold every child.
        Child children[8];
        const int childCount = std::min(K, 8);
        int count = 0;
        for (int i = 0; i < childCount && firstChild + i < m_nodeCount; ++i) {
            const aabbf b = OctreeNodes::ChildBounds(bounds, i, K);
            children[count++] = {int(firstChild + i), b, glm::length(b.Center() - m_drawEyePosition)};
        }
        // Nearest first, by insertion: at most eight. (GCC 12 at -O3 reads std::sort's heap
        // fallback as running past the array and warns, though it never runs on so few.)
        if (m_forceHighRes)
            for (int i = 1; i < count; ++i)
                for (int j = i; j > 0 && children[j].distance < children[j - 1].distance; --j)
                    std::swap(children[j], children[j - 1]);
        for (int i = 0; i < count; ++i) SelectBlocks(children[i].id, children[i].bounds, levelsLeft - 1);
    } else if (!m_absentBlocks[size_t(a)]) {
        if (!leaf && !allAvailable) RequestChildBlocks(a, bounds);
        if (m_showNodeBounds)
            DrawDebugBox(bounds, firstChild < m_nodeCount ? k_innerNodeColour : k_leafNodeColour);
    }
    // Stamped after the recursion, so a parent is newer than its children and eviction reaches the
    // children first.
    Stamp(a);
}

void OctreeDriver::RequestChildBlocks(int a, const aabbf& bounds) {
    const int K = m_treeK;
    for (int i = 0; i < K; ++i) {
        const int64_t c = int64_t(a) * K + i + 1;
        if (c >= m_nodeCount) break;
        if (IsSlotCurrent(int(c))) continue;
        if (m_forceHighRes && m_renderedBlocks.count(int(c))) continue;
        const aabbf child = OctreeNodes::ChildBounds(bounds, i, K);
        // The parent box travels along because the parent's need for refinement caused the
        // request; stillNeeded repeats that same test later.
        m_requests.push_back({int(c), glm::length(child.Center() - m_drawEyePosition), bounds, child});
    }
}

// Mode 1 and 2 traversal: requests the blocks of exactly one level, without waiting for coarser
// ones. Culling is applied only at that level, so every node above it is visited: 1 + 8 octree
// nodes before the 64 of level 2.
void OctreeDriver::SelectBlocksAtLevel(int a, const aabbf& bounds) {
    const int depth = OctreeNodes::Depth(a, m_treeK);
    const bool leaf = depth == m_level && IsRefinementNeeded(bounds);
    if (leaf) {
        m_leafNodes[size_t(a)] = true;
        // Here the node's own box decided, so it is passed in both places and stillNeeded tests it
        // instead of the parent's.
        if (!m_absentBlocks[size_t(a)] && !IsSlotCurrent(a))
            m_requests.push_back({a, glm::length(bounds.Center() - m_drawEyePosition), bounds, bounds});
    } else {
        m_leafNodes[size_t(a)] = false;
        if (depth < m_level) {
            const int64_t firstChild = int64_t(a) * m_treeK + 1;
            for (int i = 0; i < m_treeK && firstChild + i < m_nodeCount; ++i)
                SelectBlocksAtLevel(int(firstChild + i), OctreeNodes::ChildBounds(bounds, i, m_treeK));
        }
    }
    Stamp(a);
}

void OctreeDriver::LoadRequestedBlock(const BlockRequest& request) {
    // The lambda captures this pointer by value, which keeps the shared state alive for a queued
    // request even after the driver is gone.
    std::shared_ptr<StreamShared> shared = m_stream;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        // Remembers the generation at the time of the request; once it changes, stillNeeded
        // answers false and the request is out of date.
        generation = shared->generation;
    }
    const aabbf parent = request.parentBounds;
    // Runs on the loader thread: it sees only the shared copy, never the driver.
    auto stillNeeded = [shared, generation, parent] {
        std::lock_guard<std::mutex> guard(shared->mutex);
        if (!shared->alive || shared->generation != generation) return false;
        const bool needed = OctreeNodes::IsRefinementNeeded(shared->cull, parent);
        // One block fewer missing, but a later Update may already have counted afresh.
        int32_t missing = shared->missingBlockCount.load();
        // A failed exchange reloads missing, so the loop retries with the current count and stops
        // at 0, never taking it below.
        while (!needed && missing > 0 && !shared->missingBlockCount.compare_exchange_weak(missing, missing - 1)) {
        }
        return needed;
    };
    const Raster raster = m_project.GetBlock(m_frame, request.id, true, stillNeeded);
    // A block that arrived but was refused by AdmitBlock counts as missing like one still on its
    // way, and a later traversal can request it again.
    if (raster.Valid() && AdmitBlock()) {
        StoreBlock(request.id, raster);
        return;
    }
    ++m_stream->missingBlockCount;
    // Only a block the project says does not exist is marked absent. Marking a late or refused one
    // would keep it from being waited for in SelectBlocks.
    if (!m_project.DoesBlockExist(m_frame, request.id)) m_absentBlocks[size_t(request.id)] = true;
}

// Decides whether one more block may be uploaded now. Most limits compare what is already held, so
// the cache can end up to one block over until Evict runs at the end of Update.
bool OctreeDriver::AdmitBlock() const {
    const int64_t cachedBytes = m_cachedBlockCount.load() * int64_t(m_blockBytes);
    if (m_resolutionMode != 0) {
        if (cachedBytes > int64_t(m_cacheBudget)) return false;
    } else if (IsRendererInOctreeMaskMode()) {
        // Mask mode counts the new block and a mask for it in advance, since both share the same
        // budget.
        const int64_t withMasks = (m_cachedBlockCount.load() + 1) * int64_t(m_blockBytes) +
                                  int64_t(m_maskTextureCount + 1) * int64_t(m_maskBlockBytes);
        if (withMasks > int64_t(m_cacheBudget)) return false;
    } else {
        if (cachedBytes > m_streamingBudget) return false;
        // Keeps room for eight more blocks on the card: with blocks of 4 MiB, less than 32 MiB
        // free refuses the upload.
        if (m_availableVRam[0] * 1024 < 8 * int64_t(m_blockBytes)) return false;
    }
    // Spreads uploads over frames. The test runs before the upload, so with a cap worth ten blocks
    // the eleventh still passes and the twelfth waits.
    return m_uploadedThisFrame.load() * int64_t(m_blockBytes) <= k_uploadCapBytes;
}

void OctreeDriver::StoreBlock(int id, const Raster& raster) {
    BlockSlot& slot = m_blockSlots[size_t(id)];
    // Read before loaded is set: refilling a slot must neither raise the block count nor push its
    // id onto the heap a second time.
    const bool heldData = slot.loaded || slot.texture.IsValid();
    slot.loaded = true;
    if (!heldData) {
        ++m_cachedBlockCount;
        // Mask blocks of this node count against the budget in octree-mask mode (mask file side).
        m_cacheHeap.Push(uint64_t(id));
    }
    // Has to come before slot.frame is overwritten, or every refill would look like a repeat of
    // the same frame.
    if (heldData && slot.frame == m_frame) ++m_uploadStats.repeats;
    slot.frame = m_frame;
    Stamp(id);
    const auto start = std::chrono::steady_clock::now();
    slot.range = BlockValueRange::Of(raster);
    // The box kept by ShownPart was derived from the old values and must be found again.
    slot.shownKnown = false;
    if (slot.texture.GetTexture()) slot.texture.Upload(raster);
    UploadCells(slot);
    m_uploadStats.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++m_uploadStats.uploads;
    ++m_uploadedThisFrame;
}

void OctreeDriver::UploadCells(BlockSlot& slot) {
    const glm::ivec3 count = slot.range.cellCount;
    // Cleared first, so each early return below leaves the slot without cells rather than with
    // those of the previous block.
    slot.hasCells = false;
    if (slot.range.cellMax.empty() || count.x * count.y * count.z < 2 || !slot.texture.GetTexture()) return;
    Raster cells = Raster::ConstructEmpty(Raster::RGBAF, count);
    if (!cells.Valid()) return;
    // Copies row by row, because the source is packed with x fastest while the raster hands out
    // its own row pointers. For 4 × 4 × 4 cells, row y = 2, z = 1 starts at (1 · 4 + 2) · 4 = 24.
    for (int z = 0; z < count.z; ++z)
        for (int y = 0; y < count.y; ++y)
            std::memcpy(cells.GetScanLinePtr(y, z), &slot.range.cellMax[(size_t(z) * size_t(count.y) + size_t(y)) * size_t(count.x)],
                        size_t(count.x) * sizeof(glm::vec4));
    if (!slot.cells.GetTexture()) slot.cells.Create();
    slot.cells.Upload(cells);
    // The maxima stay here too: the draw finds the part of the block that can show from them.
    slot.hasCells = true;
}

// Finding the box is repeated only when the rule or the block changes. The reference points into
// the slot, so a later call with another rule overwrites what it shows.
const ShownBox& OctreeDriver::ShownPart(BlockSlot& slot, const ShowRule& rule) {
    if (!slot.shownKnown || !(slot.shownFor == rule)) {
        slot.shown = FindShownBox(slot.range, slot.texture.GetSize(), rule);
        slot.shownFor = rule;
        slot.shownKnown = true;
    }
    return slot.shown;
}

// Hands over at most one edited mask block per Update, to the saver if there is one, otherwise to
// the region services.
void OctreeDriver::HandOutMaskBlockToSave() {
    if (!m_maskOctree) return;
    const int id = m_maskOctree->GetNextMaskBlockToSave(false);
    if (id < 0) return;
    OctreeRoiServices* roi = m_core ? m_core->GetCurrentRoiServices() : nullptr;
    if (m_maskBlockSaver) {
        m_maskBlockSaver->SaveMaskBlock(id, true);
    } else if (roi) {
        roi->SaveMaskBlock(id, true);
    } else {
        // Nobody saves it: keep the block edited, and do not hold the next one back.
        m_maskOctree->MarkMaskBlockUpdated(id);
        m_maskOctree->SetIsSavingMaskBlock(false);
    }
}

// Leaves the heap alone, so the caller has to remove the id there. Call it only for a slot that
// was counted, as the block count drops unconditionally.
void OctreeDriver::EvictSlot(int id) {
    BlockSlot& slot = m_blockSlots[size_t(id)];
    if (slot.texture.GetTexture()) slot.texture.Clear();
    slot.loaded = false;
    slot.range = BlockValueRange();
    slot.hasCells = false;
    slot.shownKnown = false;
    --m_cachedBlockCount;
}

void OctreeDriver::Evict() {
    const bool maskMode = m_resolutionMode == 0 && IsRendererInOctreeMaskMode();
    auto overBudget = [&] {
        const int64_t blocks = m_cachedBlockCount.load() * int64_t(m_blockBytes);
        if (maskMode) return blocks + int64_t(m_maskTextureCount) * m_maskBlockBytes > int64_t(m_cacheBudget);
        return blocks > m_streamingBudget;
    };
    if (!overBudget()) return;
    // Stamps do not change while evicting: one rebuild orders every eviction of this frame.
    m_cacheHeap.Rebuild();
    uint64_t id = 0;
    // Ends when the budget is met or the heap is empty, whichever comes first.
    while (overBudget() && m_cacheHeap.Top(id)) {
        m_cacheHeap.Pop();
        // An id beyond the current tree has no slot; its heap entry is simply dropped.
        if (id >= uint64_t(m_nodeCount)) continue;
        EvictSlot(int(id));
        // In mask mode the mask counts against the same budget, so it is released together with
        // its block.
        if (maskMode && size_t(id) < m_maskTextures.size() && m_maskTextures[size_t(id)].IsValid()) {
            m_maskTextures[size_t(id)].Clear();
            --m_maskTextureCount;
        }
    }
}

void OctreeDriver::ClearCache() {
    for (BlockSlot& slot : m_blockSlots) {
        if (!slot.loaded && !slot.texture.IsValid()) continue;
        if (slot.texture.GetTexture()) slot.texture.Clear();
        slot.loaded = false;
        slot.range = BlockValueRange();
        slot.hasCells = false;
        slot.shownKnown = false;
    }
    m_cachedBlockCount = 0;
    // The heap must be emptied along with the slots, otherwise StoreBlock would push ids that are
    // still in it.
    uint64_t id = 0;
    while (m_cacheHeap.Top(id)) m_cacheHeap.Pop();
}

void OctreeDriver::ReduceCacheByIDs(const std::set<uint64_t>& keep) {
    for (int i = 0; i < m_nodeCount; ++i) {
        if (!m_blockSlots[size_t(i)].loaded || keep.count(uint64_t(i))) continue;
        EvictSlot(i);
    }
    // Kept ids are collected first and pushed back after the loop; pushed inside it, they would
    // return to the top and the heap would never run empty.
    std::vector<uint64_t> kept;
    uint64_t id = 0;
    while (m_cacheHeap.Top(id)) {
        m_cacheHeap.Pop();
        if (keep.count(id)) kept.push_back(id);
    }
    for (uint64_t k : kept) m_cacheHeap.Push(k);
}

void OctreeDriver::DrawNodeBounds() {
    if (!m_showNodeBounds) return;
    for (const DrawEntry& entry : m_drawList) {
        if (entry.id < 0 || entry.id >= m_nodeCount || !m_blockSlots[size_t(entry.id)].texture.IsValid()) continue;
        if (m_roiActive && !OctreeNodes::Overlaps(entry.bounds, m_roiMin, m_roiMax)) continue;
        DrawDebugBox(entry.bounds, k_leafNodeColour);
    }
}

void OctreeDriver::DrawDebugBox(const aabbf& box, const glm::vec4& colour) {
    if (m_core) m_core->DrawBox(m_isAttached, box, colour);
}
