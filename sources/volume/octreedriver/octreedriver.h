#pragma once
// The spine of the volume renderer for one project: the project's block tree, a GPU block
// cache with one 3D texture slot per tree node, the per-frame choice and streaming of the
// blocks the view needs, and the state the volume draw, cut planes, statistics, masks and
// patches share.
//
// Threads: everything runs on the frame thread that owns the GL context, except the
// still-needed check of queued block loads, which runs on the project's loader thread
// against a copy of the culling state (StreamShared) so that the driver can go away, or be
// initialised again, while loads are in flight.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "storage/conversiondriver/renderedblockcache.h"
#include "volume/octreedriver/aabbf.h"
#include "volume/octreedriver/analysispasses.h"
#include "volume/octreedriver/blockvaluerange.h"
#include "volume/octreedriver/frustum.h"
#include "volume/octreedriver/interactiveresolution.h"
#include "volume/octreedriver/octreedriverhost.h"
#include "volume/octreedriver/octreenodes.h"
#include "volume/octreedriver/shownbox.h"
#include "volume/octreedriver/volumedrawkey.h"
#include "volume/octreedriver/voxeltexture.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzdepthkey.h"
#include "projectfileio/index.h"
#include "projectfileio/minheap.h"
#include "projectfileio/project.h"

class DenseVoxelRenderer;
class MaskBlockHolder;
class MaskBlockSaver;
class MaskOctree;
class TextureMaskBlocks;
class RenderSchemes;
class ITransformation;
class DataSliceRenderer;
namespace KZ {
class RenderTarget;
class Shader;
}  // namespace KZ

class OctreeDriver : public RenderedBlockCache {
public:
    struct BlockSlot {
        int32_t frame = 0;
        VoxelTexture texture;
        bool loaded = false;
        // The voxels' value range, taken as they are uploaded, and its cells' maxima as a
        // texture of their own (when the block has more than one cell).
        BlockValueRange range;
        VoxelTexture cells;
        bool hasCells = false;
        // The part of the block the last rule asked about can show (kept until the rule or
        // the data changes).
        ShowRule shownFor;
        ShownBox shown;
        bool shownKnown = false;
    };
    // Uploads since the driver was made: how many, how many replaced the same frame's data
    // already held, and the time spent (range scan and texture upload).
    struct UploadStats {
        int64_t uploads = 0;
        int64_t repeats = 0;
        double ms = 0.0;
    };
    struct BlockRequest {
        int32_t id = 0;
        float distance = 0.0f;
        aabbf parentBounds;
        aabbf bounds;
    };
    struct DrawEntry {
        aabbf bounds;
        int32_t id = 0;
    };

    // Upload cap of one Update: the upload that crosses it is still made.
    static constexpr int64_t k_uploadCapBytes = 0x8000000;
    // How long GetValueAtPosition waits for a block by default.
    static constexpr int k_defaultBlockWaitMs = 10000;

    OctreeDriver();
    ~OctreeDriver() override;
    OctreeDriver(const OctreeDriver&) = delete;
    OctreeDriver& operator=(const OctreeDriver&) = delete;

    // Binds the driver to a project; may be called again (sizes, budgets and slots are made
    // anew, absences forgotten, loads queued by the previous binding are dropped). Without a
    // current GL context the slots get no textures: such a driver serves GetValueAtPosition.
    void Init(ProjectIO::Project project, ITransformation* transformation, RenderSchemes* schemes,
              DenseVoxelRenderer* renderer, OctreeDriverHost* core, bool isAttached);

    // ---- level, frame and head settings ----------------------------------------------------
    // Blocks and mask blocks are looked up in this frame from now on.
    void SetFrame(int frame);
    void SetResolutionMode(int mode) { m_resolutionMode = mode; }
    bool GetIsLevelFixed() const { return m_resolutionMode != 0; }
    int GetFixedLevel() const { return m_level; }
    void SetForceHighRes(bool force) { m_forceHighRes = force; }
    // Draws of the window's own view (set by the frame around its view pass): while that
    // view moves the volume is ray-cast at the reduced size the controller chooses. Other
    // draws (captures, snapshots, pictures) are always full size.
    void SetInteractiveView(bool on) { m_interactiveView = on; }
    InteractiveResolution& GetInteractiveResolution() { return m_interactive; }
    // Whether the next draw of the window's view would show the volume from elsewhere than
    // its last draw did (the camera or the placement moved): a moving view.
    bool WillDrawMoved(const KZ::Camera& camera) const;
    // The pass size of the last draw; (0, 0) when it was the viewport's own.
    glm::ivec2 GetLastPassSize() const { return m_lastPassSize; }
    // Draws of the window's view that ray-cast the blocks, and those that composited the
    // last picture again because nothing it shows had changed.
    int64_t GetCastDrawCount() const { return m_castDraws; }
    int64_t GetReusedDrawCount() const { return m_reusedDraws; }
    // Reused draws that did not even read the scene's depth, its key being unchanged.
    int64_t GetUnreadDepthCount() const { return m_unreadDepthDraws; }
    void SetFakeHeadPosition(const glm::vec3& position) { m_fakeHeadPosition = position; }
    void SetUseFakeHeadPosition(bool use) { m_useFakeHeadPosition = use; }
    void SetUseHeadClipping(bool use) { m_useHeadClipping = use; }
    bool GetUseHeadClipping() const { return m_useHeadClipping; }

    // ---- what the volume draw leaves for the streaming ---------------------------------------
    void SetCullingCamera(const KZ::Camera& camera) { m_cullingCamera = camera; }
    void SetDrawEyePosition(const glm::vec3& eye) { m_drawEyePosition = eye; }
    void SetLodScale(float pixelsPerRadian) { m_lodScale = pixelsPerRadian; }
    // All of the above as a draw of this camera over a view `viewHeight` pixels high would
    // leave it: streaming for a view without drawing it.
    void AimStreaming(const KZ::Camera& camera, int viewHeight);
    void SetRoi(const glm::vec3& min, const glm::vec3& max);
    // Cut plane i (0..9) as stored by the cut-plane code; the count of planes in use.
    void SetCutPlanes(const std::vector<glm::vec4>& planes, int count);

    // ---- block streaming and cache --------------------------------------------------------
    void Update();
    // Every cached block dropped (a live project rewrote blocks).
    void ClearCache() override;
    void ReduceCacheByIDs(const std::set<uint64_t>& keep);
    // One voxel of the finest level; position in voxels relative to the volume's centre.
    // Waits for a load under way at most the block wait (SetBlockWaitMs), then logs and
    // answers 0; a block that does not exist or fails to load answers 0 at once.
    int GetValueAtPosition(int frame, int channel, glm::vec3 position);
    void SetBlockWaitMs(int milliseconds) { m_blockWaitMs = milliseconds; }
    int GetCountOfMissingBlock() const { return m_stream->missingBlockCount.load(); }
    bool CanKeyFramingProceed() const;
    int64_t GetMaxCachedBlockCount() const;
    // Null for an id outside the tree.
    VoxelTexture* GetNodeByID(int id);
    // For work that needs one node's texture whatever the view streams (automatic counting):
    // the read of the node's block in the current frame, and its upload into the node's slot
    // once read. False for an id outside the tree or a block that is not a voxel block.
    ProjectIO::BlockTicket RequestNodeBlock(int id);
    bool UploadNodeBlock(int id, const Raster& raster);

    static aabbf GetChildBounds(const aabbf& parent, int i, int K) { return OctreeNodes::ChildBounds(parent, i, K); }

    // ---- read-only views for the draw, statistics, tests and tools --------------------------
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetTreeK() const { return m_treeK; }
    int32_t GetFrame() const { return m_frame; }
    int32_t GetBlockBytes() const { return m_blockBytes; }
    int32_t GetMaskBlockBytes() const { return m_maskBlockBytes; }
    glm::ivec3 GetPaddedBlockSize() const { return m_paddedBlockSize; }
    uint64_t GetCacheBudget() const { return m_cacheBudget; }
    int64_t GetStreamingBudget() const { return m_streamingBudget; }
    int64_t GetCachedBlockCount() const { return m_cachedBlockCount.load(); }
    int64_t GetUploadedThisFrame() const { return m_uploadedThisFrame.load(); }
    const UploadStats& GetUploadStats() const { return m_uploadStats; }
    int64_t GetAvailableVRamKiB() const { return m_availableVRam[0]; }
    const std::vector<BlockSlot>& GetBlockSlots() const { return m_blockSlots; }
    const std::vector<BlockRequest>& GetRequests() const { return m_requests; }
    const std::vector<int64_t>& GetLastUse() const { return m_lastUse; }
    bool IsAbsent(int id) const { return id >= 0 && id < int(m_absentBlocks.size()) && m_absentBlocks[id]; }
    bool IsLeaf(int id) const { return id >= 0 && id < int(m_leafNodes.size()) && m_leafNodes[id]; }
    bool IsSlotCurrent(int id) const;
    const std::vector<DrawEntry>& GetDrawList() const { return m_drawList; }
    void SetDrawList(std::vector<DrawEntry> list) { m_drawList = std::move(list); }
    bool GetHistogramRequested() const { return m_histogramRequested; }
    // Drops a pending histogram request (a process that shows no histogram).
    void CancelHistogram() {
        m_histogramRequested = false;
        m_histogramMode = 0;
    }
    const std::wstring& GetMaskOctreePath() const { return m_maskOctreePath; }
    size_t GetMaskTextureCount() const { return m_maskTextures.size(); }
    // A copy of the node's mask texture handle (the GL texture is shared); an empty texture
    // for a node outside the tree.
    VoxelTexture GetMaskOctreeVoxelGrid(int node) const {
        return node >= 0 && size_t(node) < m_maskTextures.size() ? m_maskTextures[size_t(node)] : VoxelTexture();
    }
    // The heap's entries (for checks of the cache's bookkeeping).
    std::vector<uint64_t> GetHeapEntries();

    // ---- volume draw, draw state and cut planes ---------------------------------------------
    // Draws the volume into the current framebuffer for one view: blocks chosen front to
    // back from the cache, each ray-cast by the renderer with the current render.
    // `sceneDepth`, when given, says what the scene drew into `depthTexture`: while it and the
    // draw's own key stay as they were, a still view lays its last picture over the scene
    // without reading the depth again.
    void Draw(uint32_t depthTexture, bool multisampled, KZ::Camera* camera,
              const KZ::DepthKey* sceneDepth = nullptr);
    void OnDrawFinish();
    // What a still picture of this volume follows from besides the view (placement, render
    // and its parameters, cut planes, region, every block upload or eviction), for a window
    // that draws only when its picture changes; needs no OpenGL.
    void AddPictureState(KZ::DepthKey& key) const;
    void EnableOrthogonalPatches(bool enable);
    bool GetIsOrthogonalPatchesEnabled() const { return m_orthogonalPatchesEnabled; }
    void SetOrthogonalPatches(const glm::vec3& position, const glm::mat4& transform, float value);
    glm::vec3 GetOrthogonalPatchPosition() const { return m_orthogonalPatchPosition; }
    const glm::mat4& GetOrthogonalPatchTransform() const { return m_orthogonalPatchTransform; }
    float GetOrthogonalPatchValue() const { return m_orthogonalPatchValue; }
    void SetMaskID(uint16_t id) { m_maskID = id; }
    uint16_t GetMaskID() const { return m_maskID; }
    void SetCullMask(bool enable) { m_cullMaskRequested = enable; }
    bool GetCullMask() const { return m_cullMaskRequested; }
    glm::mat4 GetColorMatrix() const;
    // The high-resolution draw gives up on blocks that have not arrived after this long.
    void SetHighResTimeLimitMs(int milliseconds) { m_highResTimeLimitMs = milliseconds; }
    // Blocks of the last high-resolution draw that were given up (never arrived in time).
    int GetHighResMissedCount() const { return m_highResMissed; }
    // Signed distance from the streaming's eye to the entry's box, in world units.
    float GetBlockDistance(const DrawEntry& entry) const;

    int GetCutPlaneCount() const { return m_cutPlaneCount; }
    std::vector<glm::vec4> GetCutPlaneList();
    int GetCutplaneIndex() const { return m_cutPlaneIndex; }
    // An index outside the ten slots is refused (logged, the selection unchanged).
    void SelectCutplaneIndex(int index);
    void NextCutplane();
    void PreviousCutplane();
    // Refused (logged, nothing changed) when the selected slot lies outside the list.
    void SetCutPlaneObject(const glm::vec4& plane, bool share = true);
    void ResetCutplane(bool disableOption = true);
    // Indices outside the list, and removal with no plane in use, change nothing.
    void RemoveCutplane(int index);

    // ---- data slices and orthogonal patches ---------------------------------------------------
    // The volume ray-cast with the slice render through any view and projection into the
    // renderer's 512 x 512 target, which is returned (null without a renderer).
    KZ::RenderTarget* RenderSlice(const glm::mat4& view, const glm::mat4& projection, bool useIntensity);
    // While the patches are on: three perpendicular square patches through the patch point,
    // each rendered, copied into a patch target and added to the project's slice list.
    void RenderOrthogonalPatches();
    // The project's slice list, which the patches are added to.
    void SetDataSliceRenderer(std::shared_ptr<DataSliceRenderer> slices) { m_dataSlices = std::move(slices); }

private:
    // Shared with queued loads: they check against `cull` and never touch the driver.
    struct StreamShared {
        std::mutex mutex;
        bool alive = true;
        uint64_t generation = 0;
        OctreeNodes::CullState cull;
        std::atomic<int32_t> missingBlockCount{0};
    };

    bool IsRendererInOctreeMaskMode() const;
    void Stamp(int id) { m_lastUse[size_t(id)] = m_useCounter++; }
    void RefreshVideoMemory();
    void FillCullState(const aabbf& rootBounds);
    void PublishCullState();
    void LoadRoot();
    void ClampRoiForLevel(int previousLevel);
    void SelectBlocks(int a, const aabbf& bounds, int levelsLeft);
    void RequestChildBlocks(int a, const aabbf& bounds);
    void SelectBlocksAtLevel(int a, const aabbf& bounds);
    void LoadRequestedBlock(const BlockRequest& request);
    // The slot's cell maxima into its cell texture.
    void UploadCells(BlockSlot& slot);
    // The part of the slot's block the rule lets show, kept in the slot.
    const ShownBox& ShownPart(BlockSlot& slot, const ShowRule& rule);
    bool AdmitBlock() const;
    void StoreBlock(int id, const Raster& raster);
    void HandOutMaskBlockToSave();
    void Evict();
    void EvictSlot(int id);
    void DrawNodeBounds();
    void DrawDebugBox(const aabbf& box, const glm::vec4& colour);
    bool IsRefinementNeeded(const aabbf& bounds) const { return OctreeNodes::IsRefinementNeeded(m_cull, bounds); }

    // Statistics and draw requests (their passes read and write these).
    std::vector<uint16_t> m_intensityList;
    bool m_isAttached = false;
    bool m_countVolume = false;
    std::unique_ptr<float[]> m_maskedVolumes;
    bool m_histogramRequested = false;

    // Project and collaborators.
    ProjectIO::Project m_project;
    int32_t m_treeK = 8;
    DenseVoxelRenderer* m_renderer = nullptr;
    RenderSchemes* m_renderSchemes = nullptr;
    ITransformation* m_transformation = nullptr;
    OctreeDriverHost* m_core = nullptr;

    // Mask octree (the .qvk file beside the project).
    int32_t m_maskMagic = 0;
    int32_t m_maskVersion = 0;
    int32_t m_maskMainHeader[7] = {0, 0, 0, 0, 0, 0, 0};
    std::wstring m_maskOctreePath;
    std::vector<VoxelTexture> m_maskTextures;
    std::vector<bool> m_maskRasterUpdated;
    glm::ivec3 m_paddedBlockSize{0};
    int64_t m_maskPayloadOffset = 20;
    ProjectIO::Index m_maskIndex;

    // Draw list and block cache.
    std::vector<DrawEntry> m_drawList;
    std::vector<BlockSlot> m_blockSlots;
    std::vector<bool> m_absentBlocks;
    std::vector<bool> m_leafNodes;

    // View state.
    glm::vec3 m_headPosition{0.0f};
    glm::vec3 m_eyePosition{0.0f};
    glm::vec3 m_viewDirection{0.0f, 0.0f, -1.0f};
    glm::vec3 m_drawEyePosition{0.0f};
    glm::vec3 m_viewDirectionWorld{0.0f, 0.0f, -1.0f};
    glm::vec3 m_roiMin{0.0f};
    glm::vec3 m_roiMax{0.0f};
    bool m_roiActive = false;
    uint16_t m_maskID = 1;
    int32_t m_cutPlaneCount = 0;
    std::vector<glm::vec4> m_cutPlanes = std::vector<glm::vec4>(10, glm::vec4(0.0f));
    int32_t m_cutPlaneIndex = 0;

    // Sizes, counters and budgets.
    int32_t m_nodeCount = 0;
    int32_t m_frame = 0;
    int32_t m_blockBytes = 0;
    int32_t m_maskBlockBytes = 0;
    int64_t m_streamingBudget = 0;
    std::atomic<int64_t> m_cachedBlockCount{0};
    int64_t m_availableVRam[4] = {0, 0, 0, 0};
    std::atomic<int64_t> m_uploadedThisFrame{0};
    UploadStats m_uploadStats;
    std::vector<int64_t> m_lastUse;
    std::vector<BlockRequest> m_requests;
    int64_t m_useCounter = 0;
    ProjectIO::MinHeap m_cacheHeap;
    float m_lodScale = 1.0f;
    glm::ivec3 m_blockSize{0};
    KZ::Camera m_cullingCamera;
    Frustum m_frustum;
    std::mutex m_cutPlaneMutex;
    glm::vec3 m_fakeHeadPosition{0.0f};
    bool m_useHeadClipping = true;
    bool m_useFakeHeadPosition = false;
    std::set<int> m_renderedBlocks;
    bool m_forceHighRes = false;
    bool m_interactiveView = false;
    InteractiveResolution m_interactive;
    // The last window's-view draw's clip-from-model matrix.
    glm::mat4 m_lastViewClipFromModel{0.0f};
    bool m_hasLastViewDraw = false;
    glm::ivec2 m_lastPassSize{0};
    // The ray step of this draw in half voxels (1 at full size, up to 2 while reduced).
    float m_stepScale = 1.0f;
    int32_t m_resolutionMode = 0;
    int32_t m_level = 0;
    uint64_t m_cacheBudget = 0;
    int32_t m_maxCachedBlocks = 0;
    int32_t m_maxCachedBlocksWithMasks = 0;
    int32_t m_maskTextureCount = 0;

    // Orthogonal patches.
    bool m_orthogonalPatchesEnabled = false;
    float m_orthogonalPatchValue = 0.0f;
    glm::mat4 m_orthogonalPatchTransform{1.0f};
    glm::vec3 m_orthogonalPatchPosition{0.0f};

    // The culling state of this frame, and the copy queued loads check against.
    OctreeNodes::CullState m_cull;
    std::shared_ptr<StreamShared> m_stream;
    int m_blockWaitMs = k_defaultBlockWaitMs;
    // "showSubBoundBoxs", read once per Update rather than per node.
    bool m_showNodeBounds = false;

    // ---- volume draw ----------------------------------------------------------------------
    void DrawBlock(const KZ::Camera& camera, int nodeId, const DrawEntry& entry, KZ::Shader* shader);
    void DrawEntries(const KZ::Camera& camera);
    void DrawFixedLevel(const KZ::Camera& camera);
    void DrawHighResolution(const KZ::Camera& camera);
    void CollectDrawBlocks(int a, const aabbf& bounds);
    void CollectDrawBlocksAtLevel(int a, const aabbf& bounds, std::set<uint64_t>& keep);
    void CollectFinestBlocks(int a, const aabbf& bounds);
    // Children of `a` with their bounds, nearest to the draw eye first.
    std::vector<std::pair<int, aabbf>> ChildrenNearestFirst(int a, const aabbf& bounds) const;
    glm::vec3 DrawHeadPosition(const KZ::Camera& camera) const;
    void ShareActiveVariant();
    // Whether this draw's picture may be kept for the next one: the window's own view, no
    // painting, no analysis waiting for the blocks' pass, no draw that streams while it waits.
    bool MayReuseVolume() const;
    // Whether the next draw has work besides the picture (painting, a probe, a statistic).
    bool DrawHasWork() const;
    // What the picture of this draw depends on, the scene's depth aside (the renderer
    // compares it as it converts it). Run after the draw list is collected and the palette
    // bound.
    void MakeDrawKey(const KZ::Camera& camera, bool multisampled, uint32_t depthTexture, VolumeDrawKey& key) const;
    // The part of a draw's key that needs no view: placement, render, cut planes, region and
    // the blocks held.
    template <class Key>
    void AddSettledState(Key& key) const;
    bool AnalysisPending() const;

    VolumeDrawKey m_lastDrawKey;
    uint64_t m_lastDrawPass = 0;
    // The scene depth the distances now held were converted from (when it was known).
    KZ::DepthKey::Digest m_lastSceneDepth;
    bool m_lastSceneDepthKnown = false;
    int64_t m_castDraws = 0;
    int64_t m_reusedDraws = 0;
    int64_t m_unreadDepthDraws = 0;

    bool m_cullMaskRequested = false;
    int m_highResTimeLimitMs = 30000;
    int m_highResMissed = 0;
    std::shared_ptr<DataSliceRenderer> m_dataSlices;
    std::shared_ptr<KZ::RenderTarget> m_patchTargets[3];

    // ---- volume statistics: requests, the analysis step of the draw, results ----------------
public:
    // Ignored while a histogram request is pending. Modes: 0 histogram, 1 automatic window,
    // 2 automatic threshold, 3 list of intensities present.
    void SetCreateHistogram(bool request, int32_t mode = 0, bool forMask = false);
    // When low + high reach 1 both become the smaller one.
    void SetAutoWindowSaturatedPercentage(const glm::vec2& fractions);
    glm::vec2 GetAutoWindowSaturatedPercentage() const { return m_autoWindowSaturation; }
    void SetCalculateColoc(bool request) { m_calculateColoc = request; }
    void SetCountVolume(bool request) { m_countVolume = request; }
    void SetGetIntenVsDis(bool request) { m_getIntenVsDis = request; }
    void SetIsHistogramReady(bool ready) { m_isHistogramReady = ready; }
    void SetIsColocReady(bool ready) { m_isColocReady = ready; }
    void SetIsIntensityListReady(bool ready) { m_isIntensityListReady = ready; }
    int32_t GetHistogramMode() const { return m_histogramMode; }
    bool GetHistogramForMask() const { return m_histogramForMask; }
    std::vector<glm::vec4> GetHistogram() const { return m_histogram; }
    bool GetIsHistogramReady() const { return m_isHistogramReady; }
    glm::vec4 GetAverageIntensities() const { return m_averageIntensities; }
    float GetPorosity() const { return m_porosity; }
    std::vector<uint16_t> GetIntensityList() const { return m_intensityList; }
    bool GetIsIntensityListReady() const { return m_isIntensityListReady; }
    glm::vec2 GetColocCoeff() const { return m_colocCoefficients; }
    bool GetIsColocReady() const { return m_isColocReady; }
    bool GetCalculateColoc() const { return m_calculateColoc; }
    bool GetCountVolume() const { return m_countVolume; }
    bool GetGetIntenVsDis() const { return m_getIntenVsDis; }
    float GetMaskedVolumeByID(uint16_t id) const { return m_maskedVolumes ? m_maskedVolumes[id] : 0.0f; }
    std::vector<uint16_t> GetMaskedTags() const;
    void ResetHistogram();
    void ResetMaskedVolume();
    // The analysis step of a draw: serves the first pending request over m_drawList. The
    // volume draw calls it after its blocks; tests call it with a draw list of their own.
    void RunAnalysis();

private:
    void MarkRoiMenusDirty();
    void ReadHistogramResults(const std::vector<uint32_t>& counters, const std::vector<float>& weights, int bins);
    void ApplyAutoWindow(int channelCount);
    void ApplyAutoThreshold(int channelCount);
    void RunProfilePass(OctreeRayCaster& caster, const std::vector<AnalysisPasses::Block>& blocks,
                        const AnalysisPasses::CommonUniforms& common, int channelCount);
    void RunCullPass(const std::vector<AnalysisPasses::Block>& blocks, const AnalysisPasses::CommonUniforms& common,
                     int channelCount);

    int32_t m_histogramMode = 0;
    bool m_histogramForMask = false;
    bool m_isHistogramReady = false;
    std::vector<glm::vec4> m_histogram;
    glm::vec4 m_averageIntensities{0.0f};
    float m_porosity = 0.0f;
    glm::vec2 m_autoWindowSaturation{0.0f};
    bool m_isIntensityListReady = false;
    bool m_calculateColoc = false;
    bool m_isColocReady = false;
    glm::vec2 m_colocCoefficients{0.0f};
    bool m_getIntenVsDis = false;

    // The mask octree file beside the project and the mask textures seen through the mask
    // block interface (octreedrivermasks.cpp). Both exist only with a renderer and a project.
public:
    MaskOctree* GetMaskOctree() const { return m_maskOctree.get(); }
    // Shared with save tasks, which may outlive the driver or its next binding.
    std::shared_ptr<MaskOctree> GetMaskOctreeHandle() const { return m_maskOctree; }
    // Who saves edited mask blocks while the fixed level streams (resolution mode 2), and
    // writes them when the driver is bound anew or destroyed; null removes it.
    void SetMaskBlockSaver(MaskBlockSaver* saver) { m_maskBlockSaver = saver; }
    MaskBlockHolder* GetMaskBlocks() const;
    // Reads the node's stored mask block into its texture when it holds none yet; false when
    // there is no mask octree or the node is outside the tree.
    bool BindMaskBlock(int node);
    // Paints the node's mask block once per pass when the brush reaches its box (boxes are
    // minimum x, y, z then maximum x, y, z, in the volume box's units); the block is read
    // or made blank first and marked for saving after. True when the node was painted.
    bool PrepareMaskBlockForPainting(int node, const float blockBox[6], const float volumeBox[6],
                                     const float roiBox[6]);
    // Sets every node's painted-this-pass bit to `value`.
    void ResetMaskRasterUpdated(bool value);
    // Every mask texture back to the placeholder, every bit set.
    void ClearMaskNodes();
    // Writes every edited mask block of the current frame into the mask file, then rebuilds
    // the coarser mask blocks above them up to the root (saving those too); the edited
    // blocks are released afterwards, their data being on file. The number of edited blocks
    // saved; a block that cannot be written is reported and stays edited.
    int SaveEditedMaskBlocks();

    // The dense mask passes of one draw (the draw calls it with the volume bounds): dilation
    // sources from the last draw list, the pending paint, probe or dilation step, then the
    // queued strokes.
    void RunDenseMaskPasses(const aabbf& bounds);

private:
    void ResetMaskOctree(bool enabled, int pyramidHeight);

    void CloseMaskBlocks(bool detach);
    // The region-of-interest manager's mask edit mode; 0 without one.
    int MaskEditMode() const;
    // The Carve (or MaskOctree) program's visibility test: "u_paintVisible", and when
    // visible the node's block on unit 0 with the current render's native thresholds.
    void SetPaintUniforms(KZ::Shader* shader, int nodeId, bool visible);

    std::shared_ptr<MaskOctree> m_maskOctree;
    std::unique_ptr<TextureMaskBlocks> m_textureMaskBlocks;
    MaskBlockSaver* m_maskBlockSaver = nullptr;
};
