// Sources read in whole planes: each plane is spread straight into the leaf blocks of its
// strip (no layer is assembled and no leaf cut out of one), a strip's leaves go to the
// project as soon as its last plane is in, and during a conversion every inner block is
// built as soon as its eight children are there. Reading, compressing and down-sampling
// so overlap, and the leaf buffers go back to the buffer pool instead of waiting in the
// cache for a level pass.
#include <algorithm>
#include <cstring>
#include <string>

#include <glm/common.hpp>

#include "foundation/memorymanagement/bufferpool.h"
#include "foundation/voxels/conversiondriver/conversiondriverimpl.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"

namespace {

// Strips whose leaves are alive at once: one is read while the one before is compressed and
// down-sampled, which keeps every worker busy. A leaf buffer goes back to the buffer pool
// when the last of these is done, and the next strip takes it from there: fresh memory, which
// costs far more than the work done on it, is taken for the first strips only.
constexpr int k_stripsInFlight = 2;

std::string Text(const glm::ivec3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

}  // namespace

// The leaves of one strip of one layer, x fastest, and what their plane tasks share.
struct ConversionDriverImpl::Strip {
    int m_frame = 0;
    int m_layer = 0;            // i: the leaves' grid z
    bool m_buildLevels = false;
    std::vector<Raster> m_leaves;
    // What each leaf reserved beyond its voxels: the store's share for compressing it.
    std::vector<MemoryReservation> m_reservations;
    std::vector<int> m_paths;
    std::vector<glm::ivec3> m_grid;  // leaf grid positions
    std::atomic<int> m_pending{0};   // planes still to be spread
    uint64_t m_planeReserve = 0;
};

void ConversionDriverImpl::ProcessImagePlaneWise(int frame, bool buildLevels) {
    const int L = m_levelCount;
    const int W = m_paddedSize.x;
    const int H = m_paddedSize.y;
    const int D = m_blockSize.z;
    const uint64_t V = m_bytesPerVoxel;

    // Two thirds of what the machine has free beyond the conversion's own minimum; with less
    // free than that minimum the layer is split as far as the leaves allow.
    const uint64_t available = GetSystemMemoryStatus().availablePhysical;
    const uint64_t minimal = GetMinimalNeededRAM();
    const uint64_t budget = available > minimal ? (available - minimal) * 2 / 3 : 0;

    Conversion::LeafTable table;
    Conversion::FillTable(8, table, 0, 0, glm::ivec3(0), m_blockCountPerFrame, 1 << L);

    const Conversion::StripPlan plan = Conversion::PlanStrips(W, H, D, V, budget, L);
    const uint64_t blockBytes = Conversion::BlockBytes(m_blockSize, V);
    int E = plan.m_halvings;
    // A conversion's strip holds at most the target bytes of leaves (or one row of them): a
    // layer of many leaves is read in strips, each plane once per strip, rather than being
    // kept in memory whole.
    while (buildLevels && E < L && (uint64_t(1) << (2 * L - E)) * blockBytes > m_stripTargetBytes) ++E;
    const int rowsPerStrip = 1 << (L - E);
    const int leavesPerStrip = rowsPerStrip << L;
    m_project.SetMinCacheSize(plan.m_layerBytes + minimal);

    const uint64_t leafReserve = m_majorityDownsampling ? 2 * blockBytes : 2 * Conversion::Lz4Bound(blockBytes);
    if (buildLevels) ComputeInnerOverhangs();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_building.clear();
    }
    const std::shared_ptr<LeafGate> gate = m_leafGate;

    for (int i = 0; i < (1 << L) && !Failed(); ++i) {
        for (int s = 0; s < (1 << E) && !Failed(); ++s) {
            // Leaves that stay in the cache for a level pass never come back: there the
            // strips take turns, as the cache's budget allows.
            if (!buildLevels) m_taskManager.WaitUntilIdle();
            if (buildLevels) {
                std::unique_lock<std::mutex> lock(gate->m_mutex);
                gate->m_released.wait(lock, [&] {
                    return gate->m_alive + leavesPerStrip <= k_stripsInFlight * leavesPerStrip || Failed();
                });
                if (Failed()) break;
            }
            auto strip = std::make_shared<Strip>();
            strip->m_frame = frame;
            strip->m_layer = i;
            strip->m_buildLevels = buildLevels;
            strip->m_planeReserve = 2 * uint64_t(W) * uint64_t(H) * V;
            for (int by = 0; by < rowsPerStrip && !Failed(); ++by) {
                for (int bx = 0; bx < (1 << L) && !Failed(); ++bx) {
                    const glm::ivec3 grid(bx, by + s * rowsPerStrip, i);
                    const auto it = table.find(grid);
                    if (it == table.end()) {
                        Fail("leaf " + Text(grid) + " is not part of the tree.");
                        break;
                    }
                    // Reserved here, on the scheduling thread, like every parent it needs:
                    // the workers never wait for memory that another of them holds.
                    MemoryReservation reservation = Reserve(leafReserve, "one block");
                    if (Failed()) break;
                    // Every byte is written by the plane tasks, padding included. The gate
                    // counts the buffer until its last user lets go (not leaves kept in the
                    // cache: those may stay beyond this conversion).
                    std::shared_ptr<unsigned char> pooled = BufferPool::Acquire(blockBytes, false);
                    std::shared_ptr<unsigned char> buffer = buildLevels ? nullptr : pooled;
                    if (pooled && buildLevels) {
                        {
                            std::lock_guard<std::mutex> lock(gate->m_mutex);
                            ++gate->m_alive;
                        }
                        buffer = std::shared_ptr<unsigned char>(pooled.get(), [pooled, gate](unsigned char*) mutable {
                            pooled.reset();
                            {
                                std::lock_guard<std::mutex> lock(gate->m_mutex);
                                --gate->m_alive;
                            }
                            gate->m_released.notify_all();
                        });
                    }
                    Raster leaf = Raster::ConstructFromData(m_rasterType, m_blockSize, buffer);
                    if (!buffer || !leaf.Valid()) {
                        Fail("a block of " + Text(m_blockSize) + " voxels could not be allocated.");
                        break;
                    }
                    leaf.AssignMemoryReservation(reservation);
                    for (int p = it->second; buildLevels && p > 0;)
                        if (!EnsureInnerBlock(p = (p - 1) / 8, frame)) break;
                    strip->m_leaves.push_back(leaf);
                    strip->m_reservations.push_back(reservation);
                    strip->m_paths.push_back(it->second);
                    strip->m_grid.push_back(grid);
                }
            }
            if (Failed()) break;
            strip->m_pending = D;
            for (int j = 0; j < D; ++j) Post([this, strip, j] { PlaneTask(strip, j); });
        }
    }
    m_taskManager.WaitUntilIdle();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_building.clear();
}

void ConversionDriverImpl::PlaneTask(const std::shared_ptr<Strip>& strip, int j) {
    const glm::ivec3 source = m_dataSize;
    const int z = strip->m_layer * m_blockSize.z + j;
    const size_t V = size_t(m_bytesPerVoxel);
    const size_t planeBytes = size_t(m_blockSize.y) * strip->m_leaves.front().GetScanLineSizeAligned();
    // A strip wholly below the source's last row is padding in every plane.
    if (z >= source.z || strip->m_grid.front().y * m_blockSize.y >= source.y) {
        for (Raster& leaf : strip->m_leaves) std::memset(leaf.GetScanLinePtr(0, j), 0, planeBytes);
    } else {
        MemoryReservation reservation = Reserve(strip->m_planeReserve, "one plane");
        if (Failed()) return;
        const int readFrame = m_project.GetStatus() == ProjectIO::PS_CONVERTING ? strip->m_frame : 0;
        Raster plane = m_input.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(source.x, source.y, 1), readFrame);
        if (!plane.Valid() || plane.GetSize() != glm::ivec3(source.x, source.y, 1) || plane.GetDataType() != m_rasterType) {
            FailRead("plane " + std::to_string(z) + " of frame " + std::to_string(readFrame));
            return;
        }
        plane.AssignMemoryReservation(reservation);
        for (size_t k = 0; k < strip->m_leaves.size(); ++k) {
            Raster& leaf = strip->m_leaves[k];
            const size_t line = leaf.GetScanLineSizeAligned();
            const int x0 = strip->m_grid[k].x * m_blockSize.x;
            const int y0 = strip->m_grid[k].y * m_blockSize.y;
            // Voxels of each line that lie inside the source; the rest of the line is padding.
            const size_t inside = size_t(std::clamp(source.x - x0, 0, m_blockSize.x)) * V;
            for (int y = 0; y < m_blockSize.y; ++y) {
                unsigned char* target = leaf.GetScanLinePtr(y, j);
                size_t copied = 0;
                if (y0 + y < source.y && inside > 0) {
                    std::memcpy(target, plane.GetScanLinePtr(y0 + y, 0) + size_t(x0) * V, inside);
                    copied = inside;
                }
                std::memset(target + copied, 0, line - copied);
            }
        }
    }
    if (strip->m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    for (size_t k = 0; k < strip->m_leaves.size(); ++k) Post([this, strip, k] { LeafDone(strip, k); });
}

void ConversionDriverImpl::LeafDone(const std::shared_ptr<Strip>& strip, size_t k) {
    Raster leaf = std::move(strip->m_leaves[k]);
    const int path = strip->m_paths[k];
    const int frame = strip->m_frame;
    RecordOverhang(path, strip->m_grid[k] * m_blockSize);
    const MemoryReservation reservation = strip->m_reservations[k];
    strip->m_reservations[k] = MemoryReservation();
    // Kept in the cache only when a level pass will read it back.
    if (!m_project.AddBlock(leaf, frame, path, reservation, !strip->m_buildLevels)) {
        Fail("the project refused block " + std::to_string(path) + " of frame " + std::to_string(frame) + ".");
        return;
    }
    AddProgress(1);
    if (strip->m_buildLevels) FoldIntoParent(path, leaf, frame);
}

// ---- inner blocks built as the planes arrive --------------------------------------------

glm::ivec3 ConversionDriverImpl::RecordedOverhang(int path, int depth, const glm::ivec3& origin) {
    const int child = 8 * path + 1;
    if (child >= m_blockCountPerFrame)
        return Conversion::BlockOverhang(origin, m_blockSize, m_dataSize).value_or(glm::ivec3(0));
    const glm::ivec3 e = m_paddedSize / (1 << (depth + 1));
    glm::ivec3 largest(0);
    for (int i = 0; i < 8; ++i)
        largest = glm::max(largest, RecordedOverhang(child + i, depth + 1,
                                                     origin + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1) * e));
    m_innerOverhangs[size_t(path)] = largest;
    return largest / 2;
}

void ConversionDriverImpl::ComputeInnerOverhangs() {
    m_innerOverhangs.assign(size_t((m_blockCountPerFrame - 1) / 8), glm::ivec3(0));
    RecordedOverhang(0, 0, glm::ivec3(0));
}

bool ConversionDriverImpl::EnsureInnerBlock(int p, int frame) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_building.count(p)) return true;
    }
    auto block = std::make_shared<InnerBlock>();
    block->m_path = p;
    block->m_frame = frame;
    block->m_majority = m_majorityDownsampling;
    block->m_streaming = true;
    block->m_overhang = m_innerOverhangs[size_t(p)];
    const uint64_t B = Conversion::BlockBytes(m_blockSize, m_bytesPerVoxel);
    const uint64_t resultBytes = m_majorityDownsampling ? 2 * B : B + Conversion::Lz4Bound(B);
    // The parent, what the store needs to compress it, and each octant while it is made.
    const uint64_t octantBytes = B / 8 + 16;
    MemoryReservation whole = Reserve(resultBytes + 8 * octantBytes, "one down-sampling step");
    if (Failed()) return false;
    block->m_reservation = whole.SplitOff(resultBytes);
    for (MemoryReservation& octant : block->m_octantReservations) octant = whole.SplitOff(octantBytes);
    // The eight octants cover every byte (block widths are multiples of 4 voxels: no padding).
    block->m_result = Raster::ConstructUninitialized(m_rasterType, m_blockSize);
    if (!block->m_result.Valid()) {
        Fail("inner block " + std::to_string(p) + " could not be allocated.");
        return false;
    }
    block->m_result.AssignMemoryReservation(block->m_reservation);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overhangs[p] = block->m_overhang / 2;
    m_building[p] = block;
    return true;
}

void ConversionDriverImpl::FoldIntoParent(int path, const Raster& block, int frame) {
    if (path <= 0 || Failed()) return;
    const int parent = (path - 1) / 8;
    std::shared_ptr<InnerBlock> inner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_building.find(parent);
        if (it != m_building.end() && it->second->m_frame == frame) inner = it->second;
    }
    if (!inner) {
        Fail("inner block " + std::to_string(parent) + " of frame " + std::to_string(frame) + " was not prepared.");
        return;
    }
    const int d = path - 8 * parent - 1;
    DownSampleInto(inner, d, block);
}
