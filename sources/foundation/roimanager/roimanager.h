#pragma once
// The region-of-interest manager of one project. What exists so far: the writing of the
// octree driver's edited mask blocks into the project's mask octree file, each read back on
// the frame thread, written on a task of the manager's own pool and completed on the frame
// thread, and the mask edit mode that painting consults.
//
// Threads: everything here runs on the frame thread except the block writes of the tasks.
// A save task holds the mask file by a shared handle, so neither a driver bound anew nor a
// destroyed one leaves it writing into freed memory.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <glm/vec3.hpp>

#include "foundation/voxels/octreedriver/maskblocksaver.h"
#include "foundation/voxels/raster.h"

class MaskBlockHolder;
class MaskOctree;
class OctreeDriver;
class TaskManager;

class ROIManager : public MaskBlockSaver {
public:
    explicit ROIManager(bool forAttachedProject = false);
    // Saves not yet started are written at once, running ones finish; then, for the open
    // project, every edited mask block is written and the coarser levels rebuilt.
    ~ROIManager() override;
    ROIManager(const ROIManager&) = delete;
    ROIManager& operator=(const ROIManager&) = delete;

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

    // The frame thread's share of a frame: completions of finished tasks.
    void Update();
    // Whether mask-raster saves or mesh conversions are queued or running (block saves do
    // not count).
    bool GetHasRunningTasks();
    bool GetForAttachedProject() const { return m_forAttachedProject; }
    int GetMaskEditMode() const { return m_maskEditMode; }
    void SetMaskEditMode(int mode) { m_maskEditMode = mode; }

    // The mask id that editing and statistics use, and the channel freshly painted masks
    // grow along.
    uint16_t GetMaskID() const { return m_maskID; }
    void SetMaskID(uint16_t id) { m_maskID = id; }
    int GetMaskDilateChannel() const { return m_maskDilateChannel; }
    void SetMaskDilateChannel(int channel) { m_maskDilateChannel = channel < 0 ? 0 : (channel > 3 ? 3 : channel); }
    // The region of interest as fractions of the volume, and whether it is shown.
    void SetShownRoi(bool shown, const glm::vec3& low, const glm::vec3& high);
    bool GetIsRoiShown() const { return m_isRoiShown; }
    void SetPerformRoi(bool perform) { m_performRoi = perform; }
    bool GetPerformRoi() const { return m_performRoi; }
    // The box region of interest in project coordinates (physical units, origin at the
    // volume's centre): set from two corners (per axis their minimum and maximum), shown
    // or not. Showing it crops the octree driver's draw to it. Both corners sit at the
    // origin until a box is set.
    void SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show = true);
    bool GetIsRoiDrawn() const { return m_isRoiDrawn; }
    // Key frames and narrations set the drawn flag from the shared state they replay.
    void SetIsRoiDrawn(bool drawn) { m_isRoiDrawn = drawn; }
    // The box back to the whole volume, hidden.
    void ResetROI();
    // A locked region is not moved by the region tools.
    void SetLocked(bool locked) { m_isLocked = locked; }
    bool GetIsLocked() const { return m_isLocked; }
    glm::vec3 GetMin() const { return m_roiMin; }
    glm::vec3 GetMax() const { return m_roiMax; }
    bool GetShowRoi() const { return m_isRoiShown; }
    void SetShowRoi(bool show);
    // The volume's extent in physical units.
    void SetVolumeDimensions(const glm::vec3& dimensions) { m_volumeDimensions = dimensions; }
    // The shown region for meshing (fractions, low and high corner); the whole volume when no
    // region is shown.
    std::pair<glm::vec3, glm::vec3> GetNormalizedRoiForMarchingCubes() const;
    // The extent of the shown region in physical units; the whole volume's when none is shown.
    glm::vec3 GetROIDimensions() const;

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

    const bool m_forAttachedProject;
    std::atomic<bool> m_stopping{false};
    int m_maskEditMode = 0;
    uint16_t m_maskID = 1;
    int m_maskDilateChannel = 0;
    bool m_isRoiShown = false;
    bool m_performRoi = false;
    glm::vec3 m_roiLow{0.0f}, m_roiHigh{1.0f};
    bool m_isRoiDrawn = false;
    bool m_isLocked = false;
    glm::vec3 m_roiMin{0.0f}, m_roiMax{0.0f};
    glm::vec3 m_volumeDimensions{0.0f};
    std::mutex m_mutex;  // guards m_runningTasks
    int m_runningTasks = 0;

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
