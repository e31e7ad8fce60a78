#pragma once
// The region-of-interest manager of one project: the box the user draws, drags and locks (in
// the project's model space), the project's stored regions with their painted 16-bit masks,
// the writing of the octree driver's edited mask blocks into the mask octree file, and masks
// made from closed meshes and from the render's threshold. The owning project reaches the
// manager through its host (ROIHost).
//
// Threads: everything here runs on the frame thread except the database writes of deferred
// mask saves, the block writes and the mesh conversions of the manager's own tasks.
// A save task holds the mask file by a shared handle, so neither a driver bound anew nor a
// destroyed one leaves it writing into freed memory.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "regions/roimanager/roihost.h"
#include "volume/octreedriver/aabbf.h"
#include "volume/octreedriver/maskblocksaver.h"
#include "voxels/raster.h"
#include "projectfileio/dbaccessor.h"

namespace KZ {
class RayPick;
}
class DenseVoxelRenderer;
class GeometryRenderer;
class MaskBlockHolder;
class MaskOctree;
class OctreeDriver;
class TaskManager;

class ROIManager : public MaskBlockSaver {
public:
    using aabbf = ::aabbf;
    using dvrPtr = std::shared_ptr<DenseVoxelRenderer>;
    using BoolPair = std::pair<bool, bool>;
    // One stored region: its id (positive: plain mask ids, negative: bit fields) and its box.
    struct RoiMeta {
        int32_t id = 0;
        aabbf bb;
        static constexpr int size = 28;
    };
    using RoiMetaList = std::vector<RoiMeta>;

    explicit ROIManager(bool forAttachedProject = false, ROIHost* host = nullptr);
    // Saves not yet started are written at once, running ones finish; then, for the open
    // project, every edited mask block is written and the coarser levels rebuilt.
    ~ROIManager() override;
    ROIManager(const ROIManager&) = delete;
    ROIManager& operator=(const ROIManager&) = delete;

    // What the owning project offers; null leaves the manager with nothing around it.
    void SetHost(ROIHost* host);

    // ---- records and stored regions (roilist.cpp) ---------------------------------------
    // Binds the manager to a project database and loads its stored regions. A second call
    // replaces the list rather than adding to it.
    void InjectDB(ProjectIO::DBAccessor db);
    // Stores the current box as a new region and selects it; an all-zero box stores nothing.
    void SaveRoiMeta(bool bitMask = false);
    // Removes a region from the list and the database ("roiMeta" too unless keepMeta).
    void EraseROI(int id, bool keepMeta);
    RoiMetaList GetRoiList() const { return m_roiList; }
    int GetROICount() const { return m_roiCount; }
    int GetSelectedRoiID() const { return m_selectedRoiID; }
    int GetNextRoiID() const { return m_nextRoiID; }
    int GetNextBitMaskRoiID() const { return m_nextBitMaskRoiID; }
    // Bytes of voxel data inside a region (0: the current box) for a channel count.
    uint64_t GetROIDataSize(int id, int channels);
    static std::string ConvertROIDataSizeToString(uint64_t bytes);
    // Undo list of mask id pairs.
    void PushUndoIdPair(std::pair<int, int> pair);
    std::pair<int, int> PopUndoIdPair();
    void ClearUndoIdPairs() { m_undoIdPairs.clear(); }
    size_t GetUndoIdPairCount() const { return m_undoIdPairs.size(); }
    // The mask strokes of the room this manager took and painted.
    size_t GetSharedStrokesTaken() const { return m_sharedStrokesTaken; }

    // ---- the box (roibox.cpp) --------------------------------------------------------------
    // The box spanned by two points, clamped into the volume, shown or hidden. Points that
    // are not finite are refused.
    void SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show = true);
    // The same with the corners as fractions 0 to 1 of the volume's box on each axis (false
    // without a volume of positive extent).
    bool SetNormalizedRoiBB(const glm::vec3& low, const glm::vec3& high, bool show = true);
    // Shows or hides the box and applies it to rendering.
    void SetShowRoi(bool show);
    // Empties the box, clears the mask and publishes the empty box.
    void ResetROI();
    // Moves the faces of the highlighted corner to a point (clamped into the volume).
    void DragCorner(const glm::vec3& point);
    // Moves the whole box so that the highlighted edge's midpoint goes to a point.
    void DragEdge(const glm::vec3& point);
    // Shrinks the box to what the octree driver can cache at its fixed level.
    void LimitRoiForFixedResolutionLevel();
    bool IsRoiValid() const;
    aabbf GetNormalizedRoiForMarchingCubes() const;

    // ---- per frame, drawing and sharing (roiupdate.cpp) -------------------------------------
    // The frame thread's share of a frame: completions of finished tasks, the box with its
    // handles and labels, and the box kept in step with the shared world state. Without a
    // renderer nothing is drawn.
    void Update(GeometryRenderer* renderer);
    // Completions of finished tasks only.
    void Update();
    void DrawDimensionBillboard(GeometryRenderer& renderer);
    void UpdateKeyFrame();

    // ---- masks (roimasks.cpp) -------------------------------------------------------------
    // Selects a stored region (0, or an id not in the list: none) and loads its mask.
    void SelectRoiByID(int id);
    // Stores the renderer's mask under the selected region's id.
    void SaveRoiMask(bool dirtyMenus = false);
    void ResetCurrentMask();
    // Fills the mask with the inside of a closed mesh: one ray per voxel along the first
    // column of voxelToMesh, inside where the crossing count is odd.
    void MeshToMask(const aabbf& box, const aabbf& reference, const glm::mat4& voxelToMesh, dvrPtr renderer,
                    std::shared_ptr<const KZ::RayPick> picker);
    // Fills `mask` (R16, W x H x D) with `id` at the voxels inside the mesh; stops early when
    // `stop` turns true.
    static void FillInsideMesh(Raster& mask, const glm::mat4& voxelToMesh, const KZ::RayPick& picker, uint16_t id,
                               const std::atomic<bool>& stop);
    // Clears mask voxels whose data lies outside the active render's threshold window. The
    // mask is returned (its buffer shared with the one passed in); rasters of different sizes
    // or types, or a window that cannot be read, leave it unchanged.
    static Raster ThresholdMask(Raster mask, Raster data, ProjectIO::DBAccessor db);

    // ---- mask blocks -------------------------------------------------------------------------
    // The owning project's octree driver: its edited mask blocks are saved through this
    // manager from now on. Null detaches the manager.
    void SetOctreeDriver(OctreeDriver* driver);
    // Mask blocks kept outside a driver (a tool without a renderer): file and holder.
    void SetMaskBlocks(std::shared_ptr<MaskOctree> file, MaskBlockHolder* holder);

    // Writes one edited mask block of the current frame into the mask octree file: read back
    // now, written on a task when `async` (its completion, run by Update, reports it and
    // lets the next block go), else at once. A block that cannot be written stays edited.
    void SaveMaskBlock(int block, bool async) override;
    void OnMaskBlocksClosing(bool detach) override;

    // Whether mask-raster saves or mesh conversions are queued or running (block saves do
    // not count).
    bool GetHasRunningTasks();
    bool GetForAttachedProject() const { return m_forAttachedProject; }

    // ---- plain accessors ----------------------------------------------------------------------
    glm::vec3 GetMin() const { return m_min; }
    glm::vec3 GetMax() const { return m_max; }
    glm::vec3 GetROIDimensions() const { return m_dimensions; }
    std::vector<glm::vec3> GetRoiCorners() const { return m_corners; }
    std::vector<std::pair<glm::vec3, glm::vec3>> GetRoiEdges() const { return m_edges; }
    int GetHighlightedCornerIndex() const { return m_highlightedCorner; }
    void HighlightCorner(int index) { m_highlightedCorner = index; }
    int GetHighlightedEdgeIndex() const { return m_highlightedEdge; }
    void HighlightEdge(int index) { m_highlightedEdge = index; }
    bool GetIsRoiDrawn() const { return m_isRoiDrawn; }
    void SetIsRoiDrawn(bool drawn) { m_isRoiDrawn = drawn; }
    bool GetLocked() const { return m_locked; }
    bool GetIsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool GetShowRoi() const { return m_showRoi; }
    void SetPerformRoi(bool perform) { m_performRoi = perform; }
    bool GetPerformRoi() const { return m_performRoi; }
    bool GetShowDataSize() const { return m_showDataSize; }
    void SetShowDataSize(bool show) { m_showDataSize = show; }
    uint16_t GetMaskID() const { return m_maskID; }
    void SetMaskID(uint16_t id) { m_maskID = id; }
    int GetMaskEditMode() const { return m_maskEditMode; }
    void SetMaskEditMode(int mode) { m_maskEditMode = mode; }
    int GetMaskDilateChannel() const { return m_maskDilateChannel; }
    void SetMaskDilateChannel(int channel) { m_maskDilateChannel = channel < 0 ? 0 : (channel > 3 ? 3 : channel); }
    glm::ivec2 GetColocChannels() const { return m_colocChannels; }
    void SetColocChannels(int index, int channel) {
        if (index == 0 || index == 1) m_colocChannels[index] = channel;
    }
    BoolPair GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(BoolPair dirty) { m_areMenusDirty = dirty; }
    void SetNeedRunCountShader() { m_needRunCountShader = true; }
    bool ResetNeedRunCountShader() {
        const bool need = m_needRunCountShader;
        m_needRunCountShader = false;
        return need;
    }

private:
    struct BlockSave {
        std::shared_ptr<MaskOctree> file;
        int frame = 0;
        int node = 0;
        Raster raster;
    };

    std::shared_ptr<MaskOctree> MaskFile() const;
    MaskBlockHolder* MaskBlocks() const;
    // Writes one block; a failure is reported and leaves the block edited.
    static bool WriteBlock(const BlockSave& save);
    // Writes the saves no task has started yet and waits for the running ones.
    void FinishBlockSaves();
    // Every edited block of the current mask blocks written now.
    void WriteEditedBlocks();

    glm::vec3 ClampToBoundingBox(const glm::vec3& point);
    glm::vec3 ClampEdgeDragPoint(const glm::vec3& point);
    void InvalidateRoiCounts();
    // The renderer's region: the box normalised over the volume, or the whole volume.
    void ApplyRoiToRenderer(const dvrPtr& renderer);
    void FollowSharedState();
    void SortRoiList();
    void FinishMeshToMask(const aabbf& box, const aabbf& reference, const dvrPtr& renderer, const Raster& mask);
    ProjectIO::DBAccessor& Database() { return m_db; }

    ROIHost* m_host = nullptr;
    ProjectIO::DBAccessor m_db;
    glm::vec3 m_max{0.0f};
    glm::vec3 m_min{0.0f};
    glm::vec3 m_dimensions{0.0f};
    std::vector<glm::vec3> m_corners;
    std::vector<std::pair<glm::vec3, glm::vec3>> m_edges;
    uint16_t m_maskID = 1;
    int m_highlightedCorner = -1;
    int m_highlightedEdge = -1;
    std::atomic<bool> m_stopping{false};
    glm::ivec2 m_colocChannels{0, 0};
    const bool m_forAttachedProject;
    bool m_showRoi = false;
    bool m_performRoi = false;
    bool m_isRoiDrawn = false;
    bool m_locked = false;
    bool m_needRunCountShader = false;
    BoolPair m_areMenusDirty{true, true};
    std::deque<std::pair<int, int>> m_undoIdPairs;
    int m_maskEditMode = 0;
    std::mutex m_mutex;  // guards m_runningTasks
    int m_runningTasks = 0;
    int m_roiCount = 0;
    int m_nextRoiID = 0;
    int m_nextBitMaskRoiID = -1;
    int m_selectedRoiID = 0;
    RoiMetaList m_roiList;
    bool m_showDataSize = false;
    int m_maskDilateChannel = 0;
    size_t m_sharedStrokesTaken = 0;

    OctreeDriver* m_driver = nullptr;
    std::shared_ptr<MaskOctree> m_ownFile;
    MaskBlockHolder* m_ownHolder = nullptr;

    // Block saves handed to the pool and not yet started, by ticket, and how many run.
    std::mutex m_blockSaveMutex;
    std::condition_variable m_blockSaveDone;
    std::map<uint64_t, BlockSave> m_queuedBlockSaves;
    uint64_t m_nextTicket = 0;
    int m_runningBlockSaves = 0;

    // Last, so that its workers stop before the members they use go.
    std::unique_ptr<TaskManager> m_taskManager;
};
