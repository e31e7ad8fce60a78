#pragma once
// The shared state of one conversion and its work items. Internal to the driver.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/conversiondriver/conversiongeometry.h"
#include "voxels/ireader.h"
#include "projectfileio/project.h"
#include "taskmanager/taskmanager.h"

class ConversionDriverImpl {
public:
    explicit ConversionDriverImpl(bool majority);
    ~ConversionDriverImpl();

    // ---- scheduling (conversiondriver.cpp) ---------------------------------------------
    void Start();
    void AddTimepoint();
    void StartAsynchronous();
    uint64_t GetMinimalNeededRAM() const;

    // ---- work items (conversiontasks.cpp) ----------------------------------------------
    // Posts the leaves of the subtree at `path` (sources with arbitrary reads).
    void Process(int path, int depth, glm::ivec3 origin, int frame);
    // Produces every leaf of a frame from a source read in whole planes; returns when done.
    // With `buildLevels` every inner block is built as soon as its children are there, so
    // the frame needs no level pass and no leaf has to wait in the cache for it.
    void ProcessImagePlaneWise(int frame, bool buildLevels = false);
    // Posts the building of inner block `path` of `frame` from its eight children;
    // `timepointTask` takes the frame from the project and keeps the block in its cache.
    void PostDownSample(int path, int frame, bool timepointTask);

    // ---- shared state ------------------------------------------------------------------
    // Records the first failure; later ones are only logged. Tasks skip their work once set.
    void Fail(const std::string& reason);
    // The project refused block `path` of `frame`: fails with the reason it answered.
    void FailAdd(const KZ::Status& why, int path, int frame);
    // A read of `what` gave no usable raster: fails with the reason the read answered.
    void FailRead(const std::string& what, const KZ::Status& why);
    // The read's raster when it is `size` voxels of the conversion's type; otherwise the
    // conversion fails naming `what` and why, and the answer is an empty raster.
    Raster Delivered(KZ::Result<Raster> read, const glm::ivec3& size, const std::string& what);
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    std::string GetFailure() const;
    // Leaves the failure's reason in the project's metadata.
    void MarkUnfinished();
    void AddProgress(int units);
    // Sets the figure and wakes anyone waiting for it to change.
    void StorePercentage(float percentage);
    void NotifyProgress();
    float WaitForProgress(float seen, int milliseconds);
    // Posts a work item; what it throws becomes the conversion's failure.
    void Post(std::function<void()> work);

    DataProvider m_input;
    ProjectIO::Project m_project{std::shared_ptr<ProjectIO::ProjectImplInterface>()};
    // Sized as Prepare sizes it, so that the run keeps the threads the driver started with.
    TaskManager m_taskManager{"ConversionDriver", TaskManager::UsableCoreCount()};
    glm::ivec3 m_blockSize{0};
    glm::ivec3 m_dataSize{0};
    glm::ivec3 m_paddedSize{0};
    int m_levelCount = 0;
    int m_blockCountPerFrame = 0;
    std::shared_ptr<std::thread> m_thread;
    // Runs asked for and not yet ended (see ConversionDriver::IsConverting).
    std::atomic<int> m_activeRuns{0};
    int64_t m_progressTotal = 0;
    std::atomic<int32_t> m_progressCount{0};
    std::atomic<float> m_percentage{0.0f};
    // Wakes WaitForProgress when the whole percent changes or the run ends.
    std::mutex m_progressMutex;
    std::condition_variable m_progressChanged;
    std::atomic<int64_t> m_startTime{0};
    std::map<int, glm::ivec3> m_overhangs;
    std::atomic<bool> m_majorityDownsampling{false};

    RasterDataTypes::DataType m_rasterType = RasterDataTypes::R8;
    uint64_t m_bytesPerVoxel = 0;
    std::atomic<uint64_t> m_maxBlockVoxels{Conversion::k_maxBlockVoxels};
    std::atomic<uint64_t> m_stripTargetBytes{uint64_t(512) << 20};
    std::atomic<uint64_t> m_pieceTargetBytes{uint64_t(1) << 20};
    // The slabs of the pieces being read at once, and the rows one read asks for.
    std::atomic<uint64_t> m_unitBudgetBytes{uint64_t(256) << 20};
    std::atomic<uint64_t> m_readChunkBytes{uint64_t(16) << 20};
    // Microseconds per stage of the last run (see ConversionDriver::GetStageTimes).
    std::atomic<int64_t> m_leavesMicroseconds{0};
    std::atomic<int64_t> m_levelsMicroseconds{0};
    std::atomic<int64_t> m_finishMicroseconds{0};

private:
    // Sets up the pool, the cache budget and the geometry fields shared by Start and
    // AddTimepoint; false (failed) when the source or project cannot be converted.
    bool Prepare();
    void RunLevelPass(int frame, bool timepointTasks);
    // Reads and stores every leaf of `frame`. Plane-wise sources build the coarser levels as
    // they go when `buildLevels`; otherwise the pass returns once every leaf is stored.
    // True when the coarser levels are still to be built by a level pass.
    bool RunLeafPass(int frame, bool buildLevels);
    void RecordOverhang(int path, const glm::ivec3& origin);
    glm::ivec3 GetOverhang(int path);
    // Reserves `bytes` for one work item; empty (and the conversion failed) when the budget
    // can never hold them.
    MemoryReservation Reserve(uint64_t bytes, const char* what);
    void LeafTask(int path, glm::ivec3 origin, int frame);
    struct InnerBlock;
    // Reads child `child` of an inner block and down-samples it into its octant; the last
    // octant to finish hands the block to the project.
    void DownSampleOctant(const std::shared_ptr<InnerBlock>& block, int child);
    // Down-samples a child in hand into octant `child` of the block.
    void DownSampleInto(const std::shared_ptr<InnerBlock>& block, int child, const Raster& raster);
    // The down-sampling edge of octant `child` of a block with `overhang`, in the child's voxels.
    glm::ivec3 OctantEdge(const glm::ivec3& overhang, int child) const;
    // Hands a complete inner block to the project.
    void FinishInnerBlock(const std::shared_ptr<InnerBlock>& block);

    // ---- plane-wise reading (conversionplanes.cpp) ----------------------------------------
    struct Strip;
    // Reads plane `j` of a strip and spreads it over the strip's leaves; the last plane hands
    // the leaves on.
    void PlaneTask(const std::shared_ptr<Strip>& strip, int j);
    void LeafDone(const std::shared_ptr<Strip>& strip, size_t leaf);

    // ---- blocks compressed piece by piece (conversionslabs.cpp) ------------------------
    struct PieceBlock;
    struct PieceStrip;
    // Every leaf of a frame and, as they arrive, the coarser levels; returns when done.
    void ProcessImagePiecewise(int frame);
    // Planes of one piece of a leaf: about one LZ4 piece of bytes, an even count.
    int PiecePlanes() const;
    // The memory a strip of leaves may take.
    uint64_t StripBudget() const;
    // What both ways of writing a frame's leaves start from: the leaves by grid position, how
    // a layer splits into strips, and one leaf's bytes. Tells the cache the layer's minimum.
    struct LayerPlan {
        Conversion::LeafTable table;
        Conversion::StripPlan strips;
        uint64_t blockBytes = 0;
    };
    LayerPlan PlanLayers();
    // The tree path of the leaf at `grid`; -1, having failed the conversion, for a leaf the
    // tree lacks.
    int LeafPath(const Conversion::LeafTable& table, const glm::ivec3& grid);
    struct PieceUnit;
    // On the scheduling thread: waits for room in the unit budget, then posts the chunk reads
    // of piece `q` of every leaf of the strip (or one task for a piece that is all padding).
    void PostPieceUnit(const std::shared_ptr<PieceStrip>& strip, int q);
    // Reads chunk `c` of the unit's rows into every leaf's slab; the last chunk has the leaves
    // compressed (itself, when it was the only one).
    void ChunkTask(const std::shared_ptr<PieceUnit>& unit, int c);
    // Copies the leaf's part of rows [rowBegin, rowEnd) (absolute) of the `readable` planes into
    // its slab (none: they were read into it in place); voxels outside the source become 0.
    void CopyChunk(Raster& slab, const PieceBlock& leaf, const std::vector<Raster>& planes, int readable,
                   int planeRow, int rowBegin, int rowEnd);
    // Compresses and folds leaf `k`'s slab; the last leaf gives the unit's bytes back.
    void UnitLeafTask(const std::shared_ptr<PieceUnit>& unit, size_t k);
    void PaddingUnitTask(const std::shared_ptr<PieceUnit>& unit);
    void ReleaseUnit(PieceUnit& unit);
    // The bookkeeping of the compressed pieces of a block of `pieces` pieces.
    void PreparePieces(PieceBlock& block, int pieces);
    // Makes (and reserves) inner block `path` of `frame` and its ancestors, unless they are
    // being built already; on the scheduling thread only, so no worker waits for memory.
    // Null when failed.
    std::shared_ptr<PieceBlock> EnsurePieceParent(int path, int frame);
    // Compresses piece `q` of a block (its voxels in `slab`) and down-samples it into the
    // parent; the block's last piece finishes it. A `zero` slab (all padding) reuses the
    // worker's compressed zero piece and clears its octant of the parent.
    void DeliverPiece(const std::shared_ptr<PieceBlock>& block, const Raster& slab, int q, bool zero = false);
    // Down-samples a child's slab, from its plane `j0`, into the pieces of its parent's octant
    // `child`; a parent piece complete with it is delivered in turn.
    void FoldSlab(const std::shared_ptr<PieceBlock>& parent, int child, const Raster& slab, int j0, bool zero);
    // Joins the block's pieces into its record and hands it to the project.
    void FinishPieceBlock(PieceBlock& block);
    // Per inner path, the largest overhang of its children, from the geometry alone.
    void ComputeInnerOverhangs();
    glm::ivec3 RecordedOverhang(int path, int depth, const glm::ivec3& origin);

    friend class ConversionDriver;

    mutable std::mutex m_mutex;  // m_overhangs, the failure text, m_building and m_zeroSlab
    std::map<int, std::shared_ptr<PieceBlock>> m_building;  // inner blocks of the piecewise path
    std::vector<glm::ivec3> m_innerOverhangs;
    std::shared_ptr<unsigned char> m_zeroSlab;  // read-only zeros for pieces that are all padding
    uint64_t m_zeroSlabBytes = 0;
    // The leaf buffers of the plane-wise path that are alive (read into, compressed or
    // down-sampled). Shared with the buffers' deleters, which may run after the driver is gone.
    struct LeafGate {
        std::mutex m_mutex;
        std::condition_variable m_released;
        int m_alive = 0;
        uint64_t m_unitBytes = 0;  // slabs of the piece units in flight
    };
    std::shared_ptr<LeafGate> m_leafGate = std::make_shared<LeafGate>();
    std::atomic<bool> m_failed{false};
    std::string m_failure;
};

// An inner block under construction: eight work items each down-sample one child into
// their octant of m_result.
struct ConversionDriverImpl::InnerBlock {
    int m_path = 0;
    int m_frame = 0;
    bool m_timepointTask = false;
    bool m_majority = false;
    glm::ivec3 m_overhang{0};  // the largest of the children's, in child voxels
    Raster m_result;
    MemoryReservation m_reservation;
    MemoryReservation m_octantReservations[8];
    std::atomic<int> m_pending{8};
};

// Counts a run of the conversion on the calling thread for as long as it lasts.
class ConversionRun {
public:
    explicit ConversionRun(std::atomic<int>& runs) : m_runs(runs) { ++m_runs; }
    ~ConversionRun() { --m_runs; }
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

private:
    std::atomic<int>& m_runs;
};
