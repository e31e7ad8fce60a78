/*
 * Remembers blocks read from projects, so that asking again for the same frame and path returns
 * the held Raster without another read. One list shared by all projects, guarded by s_mutex and
 * ordered from oldest to newest, holds them under the address of the project's implementation. A
 * miss reads outside the lock, then adds the block and trims that project's share. The address
 * does not keep the project alive, so its blocks must be forgotten before another project can
 * reuse that address.
 */
#include "bindings/python/keptblocks.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace PyExtension {
namespace {

struct Kept {
    const void* impl = nullptr;
    int frame = 0;
    int path = 0;
    Raster raster;
};

std::mutex s_mutex;
std::vector<Kept>& KeptList() {
    // Never deleted, so no Raster is released by static destructors while the process exits.
    static auto* s_kept = new std::vector<Kept>();
    return *s_kept;
}

// The address of the first scan line stands for the voxel memory: rasters sharing it compare
// equal.
const unsigned char* Voxels(const Raster& raster) { return raster.Valid() ? raster.GetScanLinePtr(0, 0) : nullptr; }

// Removes the matching blocks; they are released after the lock.
template <class Match>
void Drop(Match match) {
    // Declared outside the locked scope, so the rasters are destroyed once the mutex is free.
    std::vector<Kept> dropped;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        auto& kept = KeptList();
        for (auto it = kept.begin(); it != kept.end();) {
            if (match(*it)) {
                dropped.push_back(std::move(*it));
                it = kept.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace

Raster KeptBlockSynchronous(ProjectIO::Project& project, int frame, int path) {
    // Per project: the blocks last read, newest last, up to this many bytes (and always the
    // newest block, however large).
    constexpr uint64_t k_bytesPerProject = uint64_t(256) << 20;
    const void* impl = project.GetImpl().get();
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        auto& kept = KeptList();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->impl == impl && it->frame == frame && it->path == path) {
                Raster raster = it->raster;
                // A hit on A turns A, B, C into B, C, A. The raster is copied first, because `it`
                // then refers to B.
                std::rotate(it, it + 1, kept.end());  // now the newest
                return raster;
            }
        }
    }
    // Read without the mutex, so a slow read does not hold up look-ups in other threads.
    Raster raster = project.GetBlockSynchronous(frame, path, MemoryReservation(), false);
    // Only a project that is not being written keeps its blocks.
    if (!raster.Valid() || project.GetStatus() != ProjectIO::PS_VALID) return raster;
    std::vector<Kept> dropped;  // released after the lock
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        auto& kept = KeptList();
        kept.push_back(Kept{impl, frame, path, raster});
        uint64_t bytes = 0;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            if (it->impl == impl) bytes += it->raster.GetDataSize();
        // Drops this project's oldest blocks first: three of 100 MiB make 300, over the 256
        // allowed, so one goes and 200 remain. Stopping before the last element spares the block
        // just added.
        for (auto it = kept.begin(); bytes > k_bytesPerProject && it + 1 != kept.end();) {
            if (it->impl == impl) {
                bytes -= it->raster.GetDataSize();
                dropped.push_back(std::move(*it));
                it = kept.erase(it);
            } else {
                ++it;
            }
        }
    }
    return raster;
}

void ForgetKeptBlocks(const ProjectIO::Project& project) {
    const void* impl = project.GetImpl().get();
    Drop([impl](const Kept& kept) { return kept.impl == impl; });
}

void ForgetAllKeptBlocks() {
    Drop([](const Kept&) { return true; });
}

void ForgetKeptBlocksSharing(const Raster& raster) {
    const unsigned char* voxels = Voxels(raster);
    // An invalid raster has no address to compare, so nothing is dropped for it.
    if (voxels) Drop([voxels](const Kept& kept) { return Voxels(kept.raster) == voxels; });
}

}  // namespace PyExtension
