// Cache, budget and lifetime shared by the projects opened in place.
#include "projectfileio/projectimplinplace.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzdiagnostics.h"
#include "projectfileio/metadataarchive.h"
#include "taskmanager/serialtaskqueue.h"
#include "taskmanager/taskmanager.h"

namespace ProjectIO {

// The reserver starts with callbacks that do nothing; Adopt installs the real one through
// InitMemoryReservation once the shared pointer exists.
ProjectImplInPlace::ProjectImplInPlace(int cachePercent)
    : m_pool(std::make_unique<TaskManager>("In-place block reads")),
      m_queue(std::make_unique<SerialTaskQueue>("In-place serial reads")),
      m_cachePercent(cachePercent),
      m_reserver([] {}, [] {}) {}

ProjectImplInPlace::~ProjectImplInPlace() { Close(); }

// Tells whether the caller is one of the threads that Terminate stops; a thread cannot join
// itself.
bool ProjectImplInPlace::RunsOnOwnThread() const {
    const uint32_t self = KZ::Diagnostics::CurrentThreadId();
    for (uint32_t id : m_pool->GetWorkerThreadIds())
        if (id == self) return true;
    for (uint32_t id : m_queue->GetThreadIds())
        if (id == self) return true;
    return false;
}

// The last reference may be the one held by a read task, which is released on a worker thread. The
// deletion then runs on a detached thread, so this call can return before the project is gone.
void ProjectImplInPlace::DestroyFromAnyThread(ProjectImplInPlace* impl) {
    if (impl->RunsOnOwnThread())
        std::thread([impl] { delete impl; }).detach();
    else
        delete impl;
}

// The order matters: workers stop first so that none can publish into the emptied cache, then the
// budget lets go, and the database is closed last. The flag makes later calls, such as the
// destructor's after FinishFiles, do nothing.
void ProjectImplInPlace::Close() {
    if (m_closed) return;
    m_closed = true;
    Terminate();
    // Reservations handed out earlier may still call back; from now on they find nobody.
    m_budget.Detach();
    {
        std::lock_guard<std::mutex> cache(m_cacheLock);
        // Rasters, stamps and heap describe the same blocks and are reset together under the lock.
        std::fill(m_index.rasters.begin(), m_index.rasters.end(), Raster());
        std::fill(m_index.useStamps.begin(), m_index.useStamps.end(), k_stampNotCached);
        m_heap.Clear();
    }
    if (m_dbAccessor.IsOpen()) {
        // A read-only store only closes its private copy; nothing is archived and m_closeStatus
        // keeps its initial value.
        if (m_readOnly) {
            MetadataArchive::CloseCopy(m_dbAccessor);
        } else {
            const MetadataArchive archive(std::filesystem::path(m_dbAccessor.GetPath()),
                                          std::filesystem::path(m_archivePath));
            m_closeStatus = archive.CloseAndArchive(m_dbAccessor);
        }
    }
}

KZ::Status ProjectImplInPlace::FinishFiles() {
    Close();
    return m_closeStatus;
}

// m_readOnly must be settled before this call: it picks the shared or the private database here
// and the matching way of closing it in Close.
bool ProjectImplInPlace::OpenDatabase() {
    const std::filesystem::path archivePath(m_archivePath);
    MetadataArchive archive(std::filesystem::path(m_dbAccessor.GetPath()), archivePath);
    archive.SetMissingIsNew();
    if (!m_readOnly) return archive.Open(m_dbAccessor, &m_metadataOrigin);
    // The private copy lives beside the engine's other working folders, never beside the data.
    const MetadataArchive local(
        MetadataArchive::WorkingFolderFor(archivePath.parent_path(), archivePath.stem().string()), archivePath);
    return archive.OpenCopy(m_dbAccessor, local.MakeCopyFolderName(), &m_metadataOrigin);
}

void ProjectImplInPlace::InitMemoryReservation() {
    MemoryReserver reserver = m_budget.Attach(*this);
    std::lock_guard<std::mutex> guard(m_reserverLock);
    m_reserver = reserver;
}

// Returns a copy, so callers use the reserver without holding the lock while InitMemoryReservation
// may replace it.
MemoryReserver ProjectImplInPlace::GetReserver() {
    std::lock_guard<std::mutex> guard(m_reserverLock);
    return m_reserver;
}

// The flag goes up first so that reads still in the queue give up early. The cache lock is taken
// only after the workers have stopped, because a running read needs it to finish in Publish or
// ClearPending. RequestBlock checks the flag under the same lock, so no new ticket appears after
// FailAll.
void ProjectImplInPlace::Terminate() {
    m_terminating = true;
    m_pool->StopWorkers();
    m_queue->Stop();
    // Reads dropped unrun would leave their askers waiting.
    std::lock_guard<std::mutex> cache(m_cacheLock);
    m_tickets.FailAll("the project closed");
}

void ProjectImplInPlace::Wait() {
    m_pool->WaitUntilIdle();
    m_queue->Wait();
}

KZ::Status ProjectImplInPlace::AddBlock(Raster, int, int, MemoryReservation, bool) {
    return KZ::Status::NotSupported(GetPathToQvgFile().string() + ": a project read in place takes no blocks");
}

// Ignores its arguments and always answers an empty raster; blocks are obtained through GetBlock
// or RequestBlock.
Raster ProjectImplInPlace::GetBlockSynchronous(int, int, MemoryReservation, bool) { return Raster(); }

bool ProjectImplInPlace::BuildIndex(int K, int frames, int height) {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    m_index = Index();
    if (!m_index.Resize(K, frames, height)) return false;
    std::fill(m_index.useStamps.begin(), m_index.useStamps.end(), k_stampNotCached);
    // Kept as long as useStamps, so one range check on an entry covers both arrays.
    m_index.rasters.assign(m_index.useStamps.size(), Raster());
    m_heap.Clear();
    // The heap holds entry numbers and ranks them by the stamps it reads through this pointer.
    m_heap.values = &m_index.useStamps;
    return true;
}

Raster ProjectImplInPlace::GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted) {
    if (!ReadyForBlocks()) {
        QVASSERT(false, "Project is not in correct state for getting block");
        return Raster();
    }
    {
        // Hits and loads in flight answer without a ticket.
        std::lock_guard<std::mutex> cache(m_cacheLock);
        const int64_t entry = m_index.GetEntry(timepoint, pyramidPath);
        if (entry < 0 || size_t(entry) >= m_index.useStamps.size()) return Raster();
        // A hit does not renew the stamp: blocks leave in the order they were loaded.
        const int64_t stamp = m_index.useStamps[size_t(entry)];
        // One number encodes three states: values below k_stampLoadQueued are load counters of
        // cached blocks, k_stampLoadQueued marks a read in flight, and k_stampNotCached means
        // neither.
        if (stamp < k_stampLoadQueued) return m_index.rasters[size_t(entry)];
        if (!request || stamp == k_stampLoadQueued) return Raster();
    }
    // The load just queued is not waited for, even when it is quick.
    RequestBlock(timepoint, pyramidPath, std::move(stillWanted));
    return Raster();
}

BlockTicket ProjectImplInPlace::RequestBlock(int timepoint, int pyramidPath, std::function<bool()> stillWanted) {
    if (!ReadyForBlocks()) return BlockTicket::MakeFailed("the project is not open for reading");
    // Asked before the cache lock, which the subclass's answer may take.
    if (!DoesBlockExist(pyramidPath)) return BlockTicket::MakeFailed("the block does not exist");
    BlockTicket ticket;
    {
        std::lock_guard<std::mutex> cache(m_cacheLock);
        const int64_t entry = m_index.GetEntry(timepoint, pyramidPath);
        if (entry < 0 || size_t(entry) >= m_index.useStamps.size())
            return BlockTicket::MakeFailed("the block lies outside the project");
        int64_t& stamp = m_index.useStamps[size_t(entry)];
        if (stamp < k_stampLoadQueued) return BlockTicket::MakeReady(m_index.rasters[size_t(entry)]);
        // A second asker shares the ticket of the read in flight. Its own stillWanted is dropped;
        // the first asker's predicate decides whether the read goes ahead.
        if (stamp == k_stampLoadQueued) return m_tickets.Get(entry);
        // Comes after the cache test, so a closing project still hands out blocks it holds and
        // refuses only new loads.
        if (m_terminating) return BlockTicket::MakeFailed("the project is closing");
        // Marked under the lock that covered the test, so two simultaneous requests cannot queue
        // the same block twice.
        stamp = k_stampLoadQueued;
        ticket = m_tickets.Get(entry);
    }
    // Called without the lock, which the read needs to deliver. If the project closes first,
    // FailAll has the ticket registered above and settles it.
    ScheduleRead(timepoint, pyramidPath, std::move(stillWanted));
    return ticket;
}

void ProjectImplInPlace::Publish(int timepoint, int pyramidPath, const Raster& raster) {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    const int64_t entry = m_index.GetEntry(timepoint, pyramidPath);
    // No ticket is lost by returning here, because RequestBlock issues none for an entry out of
    // range.
    if (entry < 0 || size_t(entry) >= m_index.useStamps.size()) return;
    int64_t& stamp = m_index.useStamps[size_t(entry)];
    const bool wasCached = stamp < k_stampLoadQueued;
    // Stamps only grow, so the lowest one belongs to the block loaded longest ago. It is set
    // before the push, which ranks the entry by it.
    stamp = m_useCounter++;
    m_index.rasters[size_t(entry)] = raster;
    // An entry that was already cached is still in the heap; pushing it again would list it twice.
    if (!wasCached) m_heap.Push(uint64_t(entry));
    m_tickets.Resolve(entry, raster);
}

void ProjectImplInPlace::ClearPending(int timepoint, int pyramidPath, const std::string& reason) {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    const int64_t entry = m_index.GetEntry(timepoint, pyramidPath);
    if (entry < 0 || size_t(entry) >= m_index.useStamps.size()) return;
    // Only a queued stamp is reset, so a block that is already cached stays cached. Resetting it
    // lets the next request schedule a new read.
    if (m_index.useStamps[size_t(entry)] == k_stampLoadQueued) m_index.useStamps[size_t(entry)] = k_stampNotCached;
    m_tickets.Fail(entry, reason);
}

// Drops at most one block per call, the one with the lowest stamp: of blocks stamped 5, 7 and 9,
// the first goes. Heap entries whose block is no longer cached are discarded on the way, and with
// nothing cached the call changes nothing.
void ProjectImplInPlace::FreeBlock() {
    Raster evicted;  // released after the lock: its reservation goes back to the budget
    std::lock_guard<std::mutex> cache(m_cacheLock);
    uint64_t entry = 0;
    while (m_heap.Top(entry)) {
        m_heap.Pop();
        if (entry >= m_index.useStamps.size() || m_index.useStamps[entry] >= k_stampLoadQueued) continue;
        evicted = std::move(m_index.rasters[entry]);
        m_index.rasters[entry] = Raster();
        m_index.useStamps[entry] = k_stampNotCached;
        return;
    }
}

void ProjectImplInPlace::UpdateCacheSize() { GetReserver().SetLimit(GetCacheSize()); }

// Memory already used by the cache is added back, or the limit would shrink as the cache fills.
// With 4 GB used, 12 GB available and 80 percent, the result is 12.8 GB. The minimum is applied
// last, so it wins over a smaller maximum.
uint64_t ProjectImplInPlace::GetCacheSize() {
    const uint64_t available = GetSystemMemoryStatus().availablePhysical;
    uint64_t size = (GetReserver().GetUsed() + available) * uint64_t(m_cachePercent) / 100;
    size = std::min(size, m_maxCacheSize.load());
    return std::max(size, m_minCacheSize.load());
}

int64_t ProjectImplInPlace::GetUseStamp(int timepoint, int pyramidPath) {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    const int64_t entry = m_index.GetEntry(timepoint, pyramidPath);
    return entry >= 0 && size_t(entry) < m_index.useStamps.size() ? m_index.useStamps[size_t(entry)]
                                                                 : k_stampNotCached;
}

// Walks every stamp under the cache lock, so its cost grows with the size of the index, not with
// the number of cached blocks.
size_t ProjectImplInPlace::GetCachedBlockCount() {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    size_t count = 0;
    for (int64_t stamp : m_index.useStamps) count += stamp < k_stampLoadQueued ? 1 : 0;
    return count;
}

}  // namespace ProjectIO
