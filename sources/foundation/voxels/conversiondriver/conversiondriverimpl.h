#pragma once
// The shared state of one conversion and its work items. Internal to the driver.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/voxels/conversiondriver/conversiongeometry.h"
#include "foundation/voxels/ireader.h"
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
    void ProcessImagePlaneWise(int frame);
    // Posts the building of inner block `path` of `frame` from its eight children;
    // `timepointTask` takes the frame from the project and keeps the block in its cache.
    void PostDownSample(int path, int frame, bool timepointTask);

    // ---- shared state ------------------------------------------------------------------
    // Records the first failure; later ones are only logged. Tasks skip their work once set.
    void Fail(const std::string& reason);
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    std::string GetFailure() const;
    // Leaves the failure's reason in the project's metadata.
    void MarkUnfinished();
    void AddProgress(int units);
    // Posts a work item; what it throws becomes the conversion's failure.
    void Post(std::function<void()> work);

    DataProvider m_input;
    ProjectIO::Project m_project{std::shared_ptr<ProjectIO::ProjectImplInterface>()};
    TaskManager m_taskManager{"ConversionDriver"};
    glm::ivec3 m_blockSize{0};
    glm::ivec3 m_dataSize{0};
    glm::ivec3 m_paddedSize{0};
    int m_levelCount = 0;
    int m_blockCountPerFrame = 0;
    std::shared_ptr<std::thread> m_thread;
    int64_t m_progressTotal = 0;
    std::atomic<int32_t> m_progressCount{0};
    std::atomic<float> m_percentage{0.0f};
    std::atomic<int64_t> m_startTime{0};
    std::map<int, glm::ivec3> m_overhangs;
    std::atomic<bool> m_majorityDownsampling{false};

    RasterDataTypes::DataType m_rasterType = RasterDataTypes::R8;
    uint64_t m_bytesPerVoxel = 0;
    std::atomic<uint64_t> m_maxBlockVoxels{Conversion::k_maxBlockVoxels};
    // Microseconds per stage of the last run (see ConversionDriver::GetStageTimes).
    std::atomic<int64_t> m_leavesMicroseconds{0};
    std::atomic<int64_t> m_levelsMicroseconds{0};
    std::atomic<int64_t> m_finishMicroseconds{0};

private:
    // Sets up the pool, the cache budget and the geometry fields shared by Start and
    // AddTimepoint; false (failed) when the source or project cannot be converted.
    bool Prepare();
    void RunLevelPass(int frame, bool timepointTasks);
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

    friend class ConversionDriver;

    mutable std::mutex m_mutex;  // m_overhangs and the failure text
    std::atomic<bool> m_failed{false};
    std::string m_failure;
};
