// The work items of a conversion: leaves read from the source, leaves cut from layers read
// plane by plane, and inner blocks down-sampled from their children.
#include <algorithm>
#include <cinttypes>
#include <string>

#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include "storage/conversiondriver/conversiondriverimpl.h"
#include "storage/conversiondriver/voxeltext.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"

MemoryReservation ConversionDriverImpl::Reserve(uint64_t bytes, const char* what) {
    MemoryReservation reservation = m_project.GetReserver().MakeReservation(bytes);
    // The budget refuses at once what it can never hold, rather than waiting for ever.
    if (bytes > 0 && reservation.GetSize() < bytes)
        Fail("the memory budget cannot hold " + std::to_string(bytes) + " bytes for " + what + ".");
    return reservation;
}

void ConversionDriverImpl::RecordOverhang(int path, const glm::ivec3& origin) {
    const auto overhang = Conversion::BlockOverhang(origin, m_blockSize, m_dataSize);
    if (!overhang) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overhangs[path] = *overhang;
}

glm::ivec3 ConversionDriverImpl::GetOverhang(int path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_overhangs.find(path);
    return it == m_overhangs.end() ? glm::ivec3(0) : it->second;
}

// Every block goes into the store's cache as well: each is read back once, right after, to
// build its parent, and a cached block costs no disk read and no decoding then. The cache is
// bounded by the store's budget, which evicts the oldest blocks when memory is needed.

// ---- sources with arbitrary reads ------------------------------------------------------

void ConversionDriverImpl::Process(int path, int depth, glm::ivec3 origin, int frame) {
    const glm::ivec3 e = m_paddedSize / (1 << (depth + 1));
    const int child = 8 * path + 1;
    if (child < m_blockCountPerFrame) {
        for (int i = 0; i < 8; ++i)
            Process(child + i, depth + 1, origin + glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1) * e, frame);
        return;
    }
    Post([this, path, origin, frame] { LeafTask(path, origin, frame); });
}

void ConversionDriverImpl::LeafTask(int path, glm::ivec3 origin, int frame) {
    const uint64_t blockBytes = Conversion::BlockBytes(m_blockSize, m_bytesPerVoxel);
    MemoryReservation reservation =
        Reserve(m_majorityDownsampling ? 2 * blockBytes : 2 * Conversion::Lz4Bound(blockBytes), "one block");
    if (Failed()) return;

    // Only the part inside the source is asked for: what readers answer past their edge
    // differs, and the padding is kept out of the coarser levels anyway.
    const glm::ivec3 inside = glm::clamp(m_dataSize - origin, glm::ivec3(0), m_blockSize);
    Raster block;
    if (inside == m_blockSize) {
        block = Delivered(m_input.Read(origin, m_blockSize, frame), m_blockSize,
                          "the block at " + VoxelText(origin) + " of frame " + std::to_string(frame));
        if (!block.Valid()) return;
    } else {
        block = Raster::ConstructEmpty(m_rasterType, m_blockSize);
        if (glm::all(glm::greaterThan(inside, glm::ivec3(0)))) {
            Raster part = Delivered(m_input.Read(origin, inside, frame), inside,
                                    "the voxels at " + VoxelText(origin) + " of frame " + std::to_string(frame));
            if (!part.Valid()) return;
            block.Place(part, glm::ivec3(0));
        }
    }
    if (!block.Valid() || block.GetSize() != m_blockSize || block.GetDataType() != m_rasterType) {
        FailRead("the block at " + VoxelText(origin) + " of frame " + std::to_string(frame),
                 KZ::Status::InvalidArgument("a block of " + VoxelText(m_blockSize) + " voxels could not be allocated"));
        return;
    }
    block.AssignMemoryReservation(reservation);
    RecordOverhang(path, origin);
    if (const KZ::Status added = m_project.AddBlock(block, frame, path, reservation, true); !added.IsOk()) {
        FailAdd(added, path, frame);
        return;
    }
    AddProgress(1);
}

// ---- inner blocks ----------------------------------------------------------------------
//
// A 2x2x2 cell of a parent never spans two children, so octant d of a parent is child d
// down-sampled on its own. The eight octants are built by eight work items on all workers,
// straight into the parent: no double-size assembly, and a level with a single block (the
// root) still uses the whole pool. The voxels are those of down-sampling the assembled
// children.

void ConversionDriverImpl::PostDownSample(int p, int f, bool timepointTask) {
    if (8 * p + 8 >= m_blockCountPerFrame) {
        QVASSERT(false, "Out of bounds while downsampling. path: %d", p);
        Fail("inner block " + std::to_string(p) + " has no children.");
        return;
    }
    auto block = std::make_shared<InnerBlock>();
    block->m_path = p;
    block->m_frame = timepointTask ? m_project.GetFrameCount() : f;
    block->m_timepointTask = timepointTask;
    block->m_majority = !timepointTask && m_majorityDownsampling;
    for (int d = 0; d < 8; ++d) block->m_overhang = glm::max(block->m_overhang, GetOverhang(8 * p + d + 1));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_overhangs[p] = block->m_overhang / 2;
    }
    // Everything the parent needs (the parent itself, what the store needs to compress it,
    // and each child read back) is taken at once, here on the scheduling thread: the work
    // items never wait for memory, so none can hold memory that another waits for. Each
    // share goes back on its own as soon as its item is done.
    const uint64_t B = Conversion::BlockBytes(m_blockSize, m_bytesPerVoxel);
    const uint64_t resultBytes = m_majorityDownsampling ? 2 * B : B + Conversion::Lz4Bound(B);
    const uint64_t octantBytes = Conversion::Lz4Bound(B) + 16 + B;
    MemoryReservation whole = Reserve(resultBytes + 8 * octantBytes, "one down-sampling step");
    if (Failed()) return;
    block->m_reservation = whole.SplitOff(resultBytes);
    for (MemoryReservation& octant : block->m_octantReservations) octant = whole.SplitOff(octantBytes);
    block->m_result = Raster::ConstructEmpty(m_rasterType, m_blockSize);
    if (!block->m_result.Valid()) {
        QVASSERT(false, "Attempting to create block at path %d, but result was invalid!", p);
        Fail("inner block " + std::to_string(p) + " could not be allocated.");
        return;
    }
    block->m_result.AssignMemoryReservation(block->m_reservation);
    for (int d = 0; d < 8; ++d) Post([this, block, d] { DownSampleOctant(block, d); });
}

void ConversionDriverImpl::DownSampleOctant(const std::shared_ptr<InnerBlock>& block, int d) {
    const int leaf = 8 * block->m_path + d + 1;
    QVASSERT(leaf < m_blockCountPerFrame, "Leaf %d out of bounds", leaf);
    // The record's payload and the decoded child.
    MemoryReservation transient = block->m_octantReservations[d];
    block->m_octantReservations[d] = MemoryReservation();
    Raster r[1];
    r[0] = m_project.GetBlockSynchronous(block->m_frame, leaf, transient, false);
    QVASSERT(r[0].Valid(), "Block %d is not ready. Out of order processing", leaf);
    if (!r[0].Valid() || r[0].GetSize() != m_blockSize || r[0].GetDataType() != m_rasterType) {
        Fail("block " + std::to_string(leaf) + " of frame " + std::to_string(block->m_frame) +
             " could not be read back from the project.");
        return;
    }
    DownSampleInto(block, d, r[0]);
}

glm::ivec3 ConversionDriverImpl::OctantEdge(const glm::ivec3& overhang, int d) const {
    // The rule of the whole parent (voxels at or past size - overhang take their first
    // sample) in the octant's own coordinates.
    const glm::ivec3 half = m_blockSize / 2;
    const glm::ivec3 bit(d & 1, (d >> 1) & 1, (d >> 2) & 1);
    glm::ivec3 edge;
    for (int a = 0; a < 3; ++a) edge[a] = bit[a] ? overhang[a] : std::max(0, overhang[a] - half[a]);
    return edge;
}

void ConversionDriverImpl::DownSampleInto(const std::shared_ptr<InnerBlock>& block, int d, const Raster& child) {
    const glm::ivec3 half = m_blockSize / 2;
    const glm::ivec3 bit(d & 1, (d >> 1) & 1, (d >> 2) & 1);
    // Octants are disjoint: the items write the shared parent without a lock.
    Raster result = block->m_result;
    if (!child.DownSample2XInto(result, bit * half, OctantEdge(block->m_overhang, d), block->m_majority)) {
        QVASSERT(false, "Attempting to create block at path %d, but result was invalid!", block->m_path);
        Fail("inner block " + std::to_string(block->m_path) + " could not be down-sampled.");
        return;
    }
    block->m_octantReservations[d] = MemoryReservation();
    if (block->m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1 || Failed()) return;
    FinishInnerBlock(block);
}

void ConversionDriverImpl::FinishInnerBlock(const std::shared_ptr<InnerBlock>& block) {
    if (Failed()) return;
    if (const KZ::Status added =
            m_project.AddBlock(block->m_result, block->m_frame, block->m_path, block->m_reservation, true);
        !added.IsOk()) {
        FailAdd(added, block->m_path, block->m_frame);
        return;
    }
    AddProgress(8);
}
