#pragma once
// The common half of projects opened in place (an Imaris file, a MouseLight tile set):
// nothing is ever written to the data; blocks of a virtual tree are read on demand by a
// subclass and kept in a cache bounded by a memory budget, evicted oldest-loaded first.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "projectfileio/index.h"
#include "projectfileio/minheap.h"
#include "projectfileio/pendingtickets.h"
#include "projectfileio/storebudget.h"
#include "projectfileio/projectimplinterface.h"

class TaskManager;
class SerialTaskQueue;

namespace ProjectIO {

class ProjectImplInPlace : public ProjectImplInterface {
public:
    ~ProjectImplInPlace() override;

    void InitMemoryReservation() override;
    void Init(DataType, Channels, glm::ivec3, int, int) override {}
    void FinalizeConversion() override {}
    void Terminate() override;
    void Wait() override;
    // Closes the store now (see Close) and answers whether its metadata was archived.
    KZ::Status FinishFiles() override;
    // The data is read only: blocks are never added.
    // Refused: the project's files belong to the program that wrote them.
    KZ::Status AddBlock(Raster raster, int timepoint, int pyramidPath, MemoryReservation reservation,
                        bool addToCache) override;
    using ProjectImplInterface::GetBlock;
    // A cached block, or an empty raster and (with `request`) one queued read.
    Raster GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted) override;
    BlockTicket RequestBlock(int timepoint, int pyramidPath, std::function<bool()> stillWanted) override;
    Raster GetBlockSynchronous(int timepoint, int pyramidPath, MemoryReservation reservation,
                               bool keepInCache) override;
    void FreeBlock() override;
    void UpdateCacheSize() override;
    MemoryReserver GetReserver() override;
    std::string GetProjectHash() override { return std::string(); }
    uint64_t GetCacheSize() override;
    void SetMinCacheSize(uint64_t bytes) override { m_minCacheSize = bytes; }
    void SetMaxCacheSize(uint64_t bytes) override { m_maxCacheSize = bytes; }
    uint64_t GetMaxCacheSize() override { return m_maxCacheSize; }

    // Owns `impl` with its weak self reference and its budget. When the last owner lets go
    // on one of the implementation's own threads, it is closed on a thread of its own so
    // that it can still join them.
    template <typename T>
    static std::shared_ptr<T> Adopt(T* impl) {
        std::shared_ptr<T> shared(impl, [](T* p) { DestroyFromAnyThread(p); });
        shared->SetPointer(shared);
        shared->InitMemoryReservation();
        return shared;
    }

    // Inspection, for tests and diagnostics.
    int64_t GetUseStamp(int timepoint, int pyramidPath);
    size_t GetCachedBlockCount();

protected:
    // `cachePercent`: the share of (free + used) memory the cache may take.
    explicit ProjectImplInPlace(int cachePercent);

    // Whether blocks can be served now; reported by GetBlock when not.
    virtual bool ReadyForBlocks() { return true; }
    // Starts the read of one block whose stamp has been set to "load queued". The read
    // ends with Publish (a block) or ClearPending / leaving the stamp queued (no block).
    virtual void ScheduleRead(int timepoint, int pyramidPath, std::function<bool()> stillWanted) = 0;

    // Sizes the index for K, frames and height; every block is uncached. False (reported)
    // when the tree cannot be held.
    bool BuildIndex(int K, int frames, int height);
    // Stores a read block in its cache slot with a new stamp.
    void Publish(int timepoint, int pyramidPath, const Raster& raster);
    // A queued read that did not deliver: the block may be asked for again, and whoever
    // waits on its ticket learns why.
    void ClearPending(int timepoint, int pyramidPath, const std::string& reason);
    // Stops the workers, empties the cache and archives the metadata database when it is
    // open. Subclass destructors call it first, while their members still live.
    void Close();
    // Restores and opens the metadata database for the working folder the accessor names.
    // Read-only, the database is a private copy under the engine's own folder: nothing
    // beside the data, nor the shared working folder, is touched.
    bool OpenDatabase();

public:
    // Read-only stores never write: set before the store opens.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

protected:

    std::unique_ptr<TaskManager> m_pool;
    std::unique_ptr<SerialTaskQueue> m_queue;
    std::mutex m_cacheLock;
    Index m_index;
    MinHeap m_heap;
    // The tickets of the reads in flight; guarded by m_cacheLock like the index.
    PendingTickets m_tickets;
    int64_t m_useCounter = 0;
    std::atomic<bool> m_terminating{false};

private:
    static void DestroyFromAnyThread(ProjectImplInPlace* impl);
    bool RunsOnOwnThread() const;

    const int m_cachePercent;
    std::atomic<uint64_t> m_minCacheSize{0};
    std::atomic<uint64_t> m_maxCacheSize{uint64_t(1) << 40};
    std::mutex m_reserverLock;
    MemoryReserver m_reserver;
    StoreBudget m_budget;
    bool m_closed = false;
    // What the metadata's archiving at Close answered.
    KZ::Status m_closeStatus;
    bool m_readOnly = false;
};

}  // namespace ProjectIO
