// Sources read in whole planes, for a frame whose coarser levels a level pass builds (an
// appended time point): each plane is spread straight into the leaf blocks of its strip (no
// layer is assembled and no leaf cut out of one), and a strip's leaves go to the project, and
// its cache, as soon as its last plane is in. Also the overhangs of the inner blocks that the
// piecewise path (conversionslabs.cpp) builds as their children arrive.
#include <algorithm>
#include <cstring>
#include <string>

#include <glm/common.hpp>

#include "foundation/memorymanagement/bufferpool.h"
#include "storage/conversiondriver/conversiondriverimpl.h"
#include "storage/conversiondriver/voxeltext.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"

// The leaves of one strip of one layer, x fastest, and what their plane tasks share.
struct ConversionDriverImpl::Strip {
    int m_frame = 0;
    int m_layer = 0;            // i: the leaves' grid z
    std::vector<Raster> m_leaves;
    // What each leaf reserved beyond its voxels: the store's share for compressing it.
    std::vector<MemoryReservation> m_reservations;
    std::vector<int> m_paths;
    std::vector<glm::ivec3> m_grid;  // leaf grid positions
    std::atomic<int> m_pending{0};   // planes still to be spread
    uint64_t m_planeReserve = 0;
};

// Two thirds of what the machine has free beyond the conversion's own minimum; with less free
// than that minimum the layer is split as far as the leaves allow.
uint64_t ConversionDriverImpl::StripBudget() const {
    const uint64_t available = GetSystemMemoryStatus().availablePhysical;
    const uint64_t minimal = GetMinimalNeededRAM();
    return available > minimal ? (available - minimal) * 2 / 3 : 0;
}

ConversionDriverImpl::LayerPlan ConversionDriverImpl::PlanLayers() {
    const uint64_t minimal = GetMinimalNeededRAM();
    LayerPlan layers;
    Conversion::FillTable(8, layers.table, 0, 0, glm::ivec3(0), m_blockCountPerFrame, 1 << m_levelCount);
    layers.strips = Conversion::PlanStrips(m_paddedSize.x, m_paddedSize.y, m_blockSize.z, m_bytesPerVoxel, StripBudget(),
                                           m_levelCount);
    layers.blockBytes = Conversion::BlockBytes(m_blockSize, m_bytesPerVoxel);
    m_project.SetMinCacheSize(layers.strips.m_layerBytes + minimal);
    return layers;
}

int ConversionDriverImpl::LeafPath(const Conversion::LeafTable& table, const glm::ivec3& grid) {
    const auto it = table.find(grid);
    if (it != table.end()) return it->second;
    Fail("leaf " + VoxelText(grid) + " is not part of the tree.");
    return -1;
}

void ConversionDriverImpl::ProcessImagePlaneWise(int frame, bool buildLevels) {
    if (buildLevels) {
        ProcessImagePiecewise(frame);
        return;
    }
    const int L = m_levelCount;
    const int W = m_paddedSize.x;
    const int H = m_paddedSize.y;
    const int D = m_blockSize.z;
    const uint64_t V = m_bytesPerVoxel;

    const LayerPlan layers = PlanLayers();
    const uint64_t blockBytes = layers.blockBytes;
    const int E = layers.strips.m_halvings;
    const int rowsPerStrip = 1 << (L - E);

    const uint64_t leafReserve = m_majorityDownsampling ? 2 * blockBytes : 2 * Conversion::Lz4Bound(blockBytes);
    for (int i = 0; i < (1 << L) && !Failed(); ++i) {
        for (int s = 0; s < (1 << E) && !Failed(); ++s) {
            // Leaves stay in the cache for the level pass: the strips take turns, as the
            // cache's budget allows.
            m_taskManager.WaitUntilIdle();
            auto strip = std::make_shared<Strip>();
            strip->m_frame = frame;
            strip->m_layer = i;
            strip->m_planeReserve = 2 * uint64_t(W) * uint64_t(H) * V;
            for (int by = 0; by < rowsPerStrip && !Failed(); ++by) {
                for (int bx = 0; bx < (1 << L) && !Failed(); ++bx) {
                    const glm::ivec3 grid(bx, by + s * rowsPerStrip, i);
                    const int path = LeafPath(layers.table, grid);
                    if (path < 0) break;
                    MemoryReservation reservation = Reserve(leafReserve, "one block");
                    if (Failed()) break;
                    // Every byte is written by the plane tasks, padding included.
                    Raster leaf = Raster::ConstructFromData(m_rasterType, m_blockSize, BufferPool::Acquire(blockBytes, false));
                    if (!leaf.Valid()) {
                        Fail("a block of " + VoxelText(m_blockSize) + " voxels could not be allocated.");
                        break;
                    }
                    leaf.AssignMemoryReservation(reservation);
                    strip->m_leaves.push_back(leaf);
                    strip->m_reservations.push_back(reservation);
                    strip->m_paths.push_back(path);
                    strip->m_grid.push_back(grid);
                }
            }
            if (Failed()) break;
            strip->m_pending = D;
            for (int j = 0; j < D; ++j) Post([this, strip, j] { PlaneTask(strip, j); });
        }
    }
    m_taskManager.WaitUntilIdle();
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
        const glm::ivec3 size(source.x, source.y, 1);
        Raster plane = Delivered(m_input.Read(glm::ivec3(0, 0, z), size, readFrame), size,
                                 "plane " + std::to_string(z) + " of frame " + std::to_string(readFrame));
        if (!plane.Valid()) return;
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
    // Kept in the cache: the level pass reads it back.
    if (const KZ::Status added = m_project.AddBlock(leaf, frame, path, reservation, true); !added.IsOk()) {
        FailAdd(added, path, frame);
        return;
    }
    AddProgress(1);
}

// ---- the overhangs of inner blocks built as the planes arrive ---------------------------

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
