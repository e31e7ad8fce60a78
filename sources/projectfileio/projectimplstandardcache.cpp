// The block cache of the standard store: insertion, eviction and the budget's limit.
#include <algorithm>
#include <string>

#include "kzframework/kzcommon.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectimplstandardstate.h"
#include "taskmanager/kztime.h"

namespace ProjectIO {

void ProjectImplStandard::InsertLocked(int64_t entry, const Raster& raster) {
    State& s = *m_state;
    if (entry < 0 || size_t(entry) >= s.index.useStamps.size()) return;
    int64_t& stamp = s.index.useStamps[size_t(entry)];
    const bool wasCached = stamp < k_stampLoadQueued;
    stamp = s.useCounter++;
    s.index.rasters[size_t(entry)] = raster;
    s.tickets.Resolve(entry, raster);
    // A cached entry is in the heap once already; its larger stamp only needs a reorder.
    if (wasCached)
        s.heapDirty = true;
    else
        s.heap.Push(uint64_t(entry));
}

void ProjectImplStandard::ClearPendingStamp(int64_t entry, const std::string& reason) {
    State& s = *m_state;
    if (entry < 0 || size_t(entry) >= s.index.useStamps.size()) return;
    int64_t& stamp = s.index.useStamps[size_t(entry)];
    if (stamp == k_stampLoadQueued) stamp = k_stampNotCached;
    s.tickets.Fail(entry, reason);
}

void ProjectImplStandard::FreeBlock() { EvictOldest(); }

void ProjectImplStandard::MakeRoom(uint64_t bytes) {
    MemoryReserver reserver = GetReserver();
    UpdateCacheSize();
    while (reserver.GetUsed() + bytes >= reserver.GetLimit() && EvictOldest()) {
    }
}

bool ProjectImplStandard::EvictOldest() {
    State& s = *m_state;
    Raster evicted;  // released after the lock: its reservation goes back to the budget
    bool freed = false;
    {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        // Insertions keep the heap ordered (new stamps are the largest); only renewed
        // stamps of cached blocks call for a reorder.
        if (s.heapDirty) {
            s.heap.Rebuild();
            s.heapDirty = false;
        }
        uint64_t entry = 0;
        while (s.heap.Top(entry)) {
            s.heap.Pop();
            if (entry >= s.index.useStamps.size() || s.index.useStamps[entry] >= k_stampLoadQueued) continue;
            evicted = std::move(s.index.rasters[entry]);
            s.index.rasters[entry] = Raster();
            s.index.useStamps[entry] = k_stampNotCached;
            freed = true;
            break;
        }
    }
    if (!freed) return false;
    evicted = Raster();
    LogLine(std::to_string(KZ::GetTimeMilliseconds()) + " A block was deleted. MemoryInUse: " +
            std::to_string(GetReserver().GetUsed()) + "\n");
    return true;
}

void ProjectImplStandard::UpdateCacheSize() {
    // Every reservation asks; reading the free memory costs two files of /proc, and a
    // conversion reserves hundreds of times a second, so the figure is kept for a moment.
    constexpr int64_t k_refreshMicroseconds = 10000;
    const int64_t now = KZ::GetTimeMicroseconds();
    const int64_t last = m_state->cacheSizeUpdated.load();
    if (last != 0 && now - last >= 0 && now - last < k_refreshMicroseconds) return;
    m_state->cacheSizeUpdated = now;
    const uint64_t size = GetCacheSize();
    GetReserver().SetLimit(size);
}

uint64_t ProjectImplStandard::GetCacheSize() {
    const uint64_t available = GetSystemMemoryStatus().availablePhysical;
    uint64_t size = (GetReserver().GetUsed() + available) * 80 / 100;
    size = std::min(size, m_state->maxCacheSize.load());
    return std::max(size, m_state->minCacheSize.load());
}

void ProjectImplStandard::SetMinCacheSize(uint64_t bytes) {
    m_state->minCacheSize = bytes;
    m_state->cacheSizeUpdated = 0;
}
void ProjectImplStandard::SetMaxCacheSize(uint64_t bytes) {
    m_state->maxCacheSize = bytes;
    m_state->cacheSizeUpdated = 0;
}
uint64_t ProjectImplStandard::GetMaxCacheSize() { return m_state->maxCacheSize.load(); }

}  // namespace ProjectIO
