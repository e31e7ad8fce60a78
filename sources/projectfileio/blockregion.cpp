/*
 * Answers voxel queries that cut across a project's block grid. A region walk steps through the
 * box one block size at a time, fetches the block under each query point, crops the part inside
 * the box and hands it to a visitor; GetCustomBlock is such a visitor, pasting the pieces into one
 * raster. For a project the blocks come from GetBlockByPoint, which either reads directly or waits
 * for the store's ticket and falls back to a direct read. GetMaxValue stands apart and scans a
 * raster already in memory.
 */
#include "projectfileio/blockregion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <glm/common.hpp>

#include "voxels/halffloat.h"
#include "kzframework/kzassert.h"
#include "projectfileio/index.h"
#include "projectfileio/project.h"

namespace ProjectIO {
namespace {

// How long the asynchronous form waits for the store to deliver before reading the block
// itself.
constexpr std::chrono::milliseconds k_asyncWait{2000};

// Guards only the ticket path of GetBlockByPoint; the synchronous path does not consult it.
bool Readable(ProjectStatus status) { return status == PS_VALID || status == PS_CONVERTING; }

Raster ReadSynchronously(Project& project, int timepoint, int path) {
    const glm::ivec3 bs = project.GetBlockSize();
    const uint64_t bytesPerVoxel =
        Raster::GetBytesPerVoxel(DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount()));
    // Twice the block's voxel bytes plus 8: a 64x64x64 block with 2 bytes per voxel asks for
    // 1,048,584 bytes. Each factor is widened first so that the product is formed in 64 bits. If
    // the reserver grants less, the caller gets an empty raster and no read is tried.
    const uint64_t bytes = bytesPerVoxel * uint64_t(bs.x) * uint64_t(bs.y) * uint64_t(bs.z) * 2 + 8;
    MemoryReservation reservation = project.GetReserver().MakeReservation(bytes);
    if (reservation.GetSize() < bytes) return Raster();
    return project.GetBlockSynchronous(timepoint, path, reservation, false);
}

// Channels lie side by side in a line, so a box 3 voxels wide with 2 channels scans 6 samples per
// line. The first sample is taken unconditionally; starting from zero instead would report 0 for a
// box holding only negative floats.
template <typename T>
double MaxOf(const Raster& r, const glm::ivec3& from, const glm::ivec3& to, int samplesPerVoxel) {
    T best = T();
    bool any = false;
    for (int z = from.z; z < to.z; ++z)
        for (int y = from.y; y < to.y; ++y) {
            const unsigned char* line = r.GetScanLinePtr(y, z) + r.GetBytesPerVoxel() * size_t(from.x);
            for (int i = 0; i < (to.x - from.x) * samplesPerVoxel; ++i) {
                T value;
                // Copied rather than read through a cast pointer, so the line needs no particular
                // alignment for T.
                std::memcpy(&value, line + sizeof(T) * size_t(i), sizeof(T));
                if (!any || value > best) best = value;
                any = true;
            }
        }
    return any ? double(best) : 0.0;
}

// Halves are decoded before comparing because their bit patterns do not sort by value: -1.0 is
// 0xBC00, which as an integer is larger than 0x3C00, the pattern for 1.0.
double MaxOfHalf(const Raster& r, const glm::ivec3& from, const glm::ivec3& to, int samplesPerVoxel) {
    float best = 0.0f;
    bool any = false;
    for (int z = from.z; z < to.z; ++z)
        for (int y = from.y; y < to.y; ++y) {
            const unsigned char* line = r.GetScanLinePtr(y, z) + r.GetBytesPerVoxel() * size_t(from.x);
            for (int i = 0; i < (to.x - from.x) * samplesPerVoxel; ++i) {
                uint16_t bits;
                std::memcpy(&bits, line + 2 * size_t(i), 2);
                const float value = Voxels::HalfToFloat(bits);
                if (!any || value > best) best = value;
                any = true;
            }
        }
    return any ? double(best) : 0.0;
}

}  // namespace

Block GetBlockByPoint(Project& project, int timepoint, int level, const glm::vec3& point, bool synchronous) {
    Block block;
    // The pyramid height is itself a valid level, while the frame count is one past the last time
    // point.
    if (project.IsEmpty() || level < 0 || level > project.GetPyramidHeight() || timepoint < 0 ||
        timepoint >= project.GetFrameCount())
        return block;
    const glm::ivec3 bs = project.GetBlockSize();
    const int K = project.GetTreeK();
    const BlockAddress address = GetBlockAddressByPoint(point, bs, K, level);
    // Set before any read, so the block's position is known even when its raster stays empty.
    block.offset = GetBlockOffset(bs, K, level, address.code);
    if (synchronous) {
        block.raster = ReadSynchronously(project, timepoint, address.path);
        return block;
    }
    if (!Readable(project.GetStatus())) return block;
    const BlockTicket ticket = project.RequestBlock(timepoint, address.path);
    switch (ticket.WaitFor(k_asyncWait)) {
        case BlockTicket::State::Ready: block.raster = ticket.GetRaster(); break;
        // A failed ticket is final: it is logged and the raster stays empty, with no direct read.
        // Only a ticket still pending after the wait leads to one.
        case BlockTicket::State::Failed:
            Print(LogWarning, "Block %d of time point %d was not read: %s.", address.path, timepoint,
                  ticket.GetReason().c_str());
            break;
        case BlockTicket::State::Pending:
            // The store's queue is busy with other work: read the block here instead.
            Print(LogWarning, "Block %d of time point %d did not arrive from the cache; reading it directly.",
                  address.path, timepoint);
            block.raster = ReadSynchronously(project, timepoint, address.path);
            break;
    }
    return block;
}

bool ForEachBlockInRegion(Project& project, int timepoint, int level, const glm::vec3& origin, const glm::vec3& size,
                          bool synchronous, const RegionVisitor& visit) {
    // True means that no visitor stopped the walk, so a walk with nothing to visit also answers
    // true.
    if (project.IsEmpty()) return true;
    return ForEachBlockInRegion(project.GetBlockSize(), project.GetTreeK(), level, origin, size,
                                [&](const glm::vec3& point) {
                                    return GetBlockByPoint(project, timepoint, level, point, synchronous);
                                },
                                visit);
}

bool ForEachBlockInRegion(const glm::ivec3& bsInt, int K, int level, const glm::vec3& origin, const glm::vec3& size,
                          const BlockSource& source, const RegionVisitor& visit) {
    // Level 30 is the highest whose block count per axis, 2^30, still fits an int once the extra
    // query points are added.
    if (bsInt.x < 1 || bsInt.y < 1 || bsInt.z < 1 || level < 0 || level > 30) return true;
    const glm::vec3 bs(bsInt);
    // Level 0 is a single block and each level doubles the count per axis, so level 3 with
    // 64-voxel blocks spans 512 voxels. With K = 4 the depth is not subdivided and stays one
    // block.
    const float blocksAlong = std::ldexp(1.0f, level);
    const glm::vec3 extent(blocksAlong * bs.x, blocksAlong * bs.y, K == 4 ? bs.z : blocksAlong * bs.z);
    // Never more query points than the level has blocks, plus the two extra per axis.
    glm::ivec3 n;
    // The extra points catch a box that starts inside a block. With 64-voxel blocks, a box of 100
    // voxels at 60 gets floor(1.56) + 2 = 3 points: 60, 124 and 188. The last lies past the box's
    // end at 160, yet it is what reaches the block at 128. The cap is applied before the
    // conversion to int, so an enormous size cannot overflow it.
    for (int a = 0; a < 3; ++a) {
        const float blocks = std::floor(std::max(size[a], 0.0f) / bs[a]) + 2.0f;
        n[a] = int(std::min(blocks, extent[a] / bs[a] + 2.0f));
    }
    for (int i = 0; i < n.z; ++i)
        for (int j = 0; j < n.y; ++j)
            for (int k = 0; k < n.x; ++k) {
                const glm::vec3 q = origin + glm::vec3(float(k) * bs.x, float(j) * bs.y, float(i) * bs.z);
                if (q.x >= extent.x || q.y >= extent.y || q.z >= extent.z) continue;
                const Block block = source(q);
                if (!block.raster.Valid()) continue;
                // The box's corners relative to the block, clipped to it. For the box from 60 to
                // 160, the blocks at 0, 64 and 128 give 60 to 64, 0 to 64 and 0 to 32, which add
                // up to 100 voxels. A block past the box's end gets a high corner of 0 and is
                // dropped below.
                const glm::vec3 lo = glm::max(glm::vec3(0.0f), origin - block.offset);
                const glm::vec3 hi = glm::max(glm::min(bs, origin + size - block.offset), glm::vec3(0.0f));
                const glm::ivec3 pieceSize = glm::ivec3(hi - lo);
                if (pieceSize.x <= 0 || pieceSize.y <= 0 || pieceSize.z <= 0) continue;
                const Raster piece = block.raster.Crop(glm::ivec3(lo), pieceSize);
                if (!piece.Valid()) continue;
                if (!visit(block, piece, lo, hi, q)) return false;
            }
    return true;
}

Raster GetCustomBlock(Project& project, int timepoint, int level, const glm::vec3& origin, const glm::vec3& size,
                      bool synchronous) {
    if (project.IsEmpty()) return Raster();
    Raster result = Raster::ConstructEmpty(
        DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount()), glm::ivec3(size));
    if (!result.Valid()) return result;
    ForEachBlockInRegion(project, timepoint, level, origin, size, synchronous,
                         [&](const Block& block, const Raster& piece, const glm::vec3&, const glm::vec3&,
                             const glm::vec3&) {
                             // A block that starts before the box is pasted at 0, since its piece
                             // was already cropped; with the box at 60, the block at 64 lands at
                             // 4.
                             result.Place(piece, glm::ivec3(glm::max(block.offset - origin, glm::vec3(0.0f))));
                             return true;
                         });
    return result;
}

double GetMaxValue(const Raster& raster, const glm::ivec3& from, const glm::ivec3& to) {
    if (!raster.Valid()) return 0.0;
    // Clamping both corners makes a box wholly outside the raster collapse to nothing, which the
    // next test answers with 0, as it does for swapped corners.
    const glm::ivec3 lo = glm::clamp(from, glm::ivec3(0), raster.GetSize());
    const glm::ivec3 hi = glm::clamp(to, glm::ivec3(0), raster.GetSize());
    if (hi.x <= lo.x || hi.y <= lo.y || hi.z <= lo.z) return 0.0;
    DataType sample;
    Channels channels;
    RasterTypeToDataTypeAndChannel(raster.GetDataType(), sample, channels);
    switch (sample) {
        case UINT8: return MaxOf<uint8_t>(raster, lo, hi, channels);
        case UINT16: return MaxOf<uint16_t>(raster, lo, hi, channels);
        case UINT32: return MaxOf<uint32_t>(raster, lo, hi, channels);
        case FLOAT: return MaxOf<float>(raster, lo, hi, channels);
        case HALF_FLOAT: return MaxOfHalf(raster, lo, hi, channels);
    }
    return 0.0;
}

}  // namespace ProjectIO
