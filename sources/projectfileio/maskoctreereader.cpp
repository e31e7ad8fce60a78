/*
 * Serves painted mask blocks from the mask file, reading from disk on request. Init loads the
 * index once and settles the file's state; when the file is refused or broken, the index stays
 * cleared. GetCustomBlock walks the blocks of a box through GetBlockByPoint, which turns a point
 * into a block path, reserves memory and calls GetBlock. Index and file position are shared
 * between threads, so Init and GetBlock both take the cache lock first and the file lock inside
 * it.
 */
#include "projectfileio/maskoctreereader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "kzframework/kzassert.h"
#include "projectfileio/record.h"

namespace ProjectIO {
namespace {

constexpr int k_maskTreeK = 8;
// The deepest level whose block paths an int holds in an eight-way tree (8^10 = 2^30).
constexpr int k_deepestLevel = 10;

// Whether every coordinate is finite and, in blocks, inside the int range.
bool CountableInBlocks(const glm::vec3& point, const glm::ivec3& blockSize) {
    // The limit of 2.0e9 sits below 2^31 - 1 = 2147483647 and leaves room for float rounding. With
    // blocks of 8, a coordinate of 3.2e10 is 4e9 blocks and is refused. The block size must not be
    // zero.
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(point[a]) || std::fabs(point[a] / float(blockSize[a])) >= 2.0e9f) return false;
    return true;
}

// 30 gives 33 / 4 * 4 = 32, and 32 stays 32 because 35 / 4 is cut to 8.
glm::ivec3 RoundUpTo4(const glm::ivec3& size) { return (size + glm::ivec3(3)) / 4 * 4; }

}  // namespace

void MaskOctreeReader::Init(const Project& project, DataType dataType, Channels channels, glm::ivec3 blockSize,
                            int frameCount, int pyramidHeight) {
    std::lock_guard<std::mutex> cache(m_cacheMutex);
    std::lock_guard<std::mutex> fileLock(m_fileMutex);
    m_project = project;
    // Cleared before any return below, so that a failed Init does not go on serving the previous
    // project's blocks.
    m_index = Index();
    m_file = KZ::FileHandle();
    m_useCounter = 0;
    m_state = MaskFileState::Missing;
    m_mainHeader.blockSize = blockSize;
    m_mainHeader.dataType = dataType;
    m_mainHeader.channels = channels;
    m_mainHeader.frameCount = frameCount;
    m_mainHeader.pyramidHeight = pyramidHeight;
    m_recordBlockSize = blockSize;
    if (m_project.IsEmpty()) return;
    const std::filesystem::path path = MaskOctreePathFor(m_project.GetPathToQvgFile());
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;

    MaskFileContents contents;
    m_file = KZ::OpenDiskFile(path, KZ::IFile::FILE_READ);
    m_state = ReadMaskFileIndex(m_file, contents);
    m_firstHeader = contents.firstHeader;
    switch (m_state) {
        case MaskFileState::Missing:
        case MaskFileState::Refused:
            Print(LogError, "Mask file %s cannot be read: %s.", path.string().c_str(), contents.why.c_str());
            return;
        case MaskFileState::Broken: QVASSERT(false, "Qvk file is broken."); return;
        case MaskFileState::Recovered:
            QVASSERT(false, "Qvk file is broken.");
            Print(LogWarning, "Reading the masks of %s from the last complete index, which ends at %llu.",
                  path.string().c_str(), static_cast<unsigned long long>(contents.tableEnd));
            break;
        case MaskFileState::Complete: break;
    }
    // Entries of another tree shape would name the wrong blocks.
    if (contents.index.blockCountPerFrame != Index::BlockCountPerFrame(k_maskTreeK, pyramidHeight)) {
        Print(LogError, "Mask file %s belongs to a tree of %d blocks per frame, not of height %d.",
              path.string().c_str(), contents.index.blockCountPerFrame, pyramidHeight);
        m_state = MaskFileState::Refused;
        return;
    }
    // Masks are stored at the block size rounded up to 4 voxels; such records are cropped.
    if (contents.mainHeader.blockSize == RoundUpTo4(blockSize)) m_recordBlockSize = contents.mainHeader.blockSize;
    // From here on the table is usable. Its records are read at m_recordBlockSize: for a project
    // block of 30, a file header of 32 makes GetBlock expect 32-voxel payloads, while any other
    // header size leaves the project's own.
    m_firstHeader.version = IO_VERSION;
    m_index = std::move(contents.index);
    m_index.Resize(k_maskTreeK, frameCount, pyramidHeight);
    m_index.rasters.assign(m_index.offsets.size(), Raster());
    m_index.useStamps.assign(m_index.offsets.size(), k_stampNotCached);
}

// Takes no lock itself: std::mutex is not recursive, and the callers already hold it. Entries run
// frame by frame, so with 73 blocks per frame, time point 2 and path 5 give 5 + 2 * 73 = 151. A
// zero offset means that there is no record.
int64_t MaskOctreeReader::RecordEntry(int timepoint, int pyramidPath) const {
    if (m_index.blockCountPerFrame <= 0 || timepoint < 0 || timepoint >= m_mainHeader.frameCount ||
        pyramidPath < 0 || pyramidPath >= m_index.blockCountPerFrame)
        return -1;
    // Widened before multiplying, as frames times blocks can pass the int range.
    const int64_t entry = int64_t(pyramidPath) + int64_t(timepoint) * m_index.blockCountPerFrame;
    if (!m_index.Contains(entry) || m_index.offsets[size_t(entry)] == 0) return -1;
    return entry;
}

bool MaskOctreeReader::HasRecord(int timepoint, int pyramidPath) {
    std::lock_guard<std::mutex> cache(m_cacheMutex);
    return RecordEntry(timepoint, pyramidPath) >= 0;
}

Raster MaskOctreeReader::GetBlock(int timepoint, int pyramidPath, MemoryReservation reservation) {
    std::lock_guard<std::mutex> cache(m_cacheMutex);
    // A block never painted (or outside the tree) is simply empty: callers ask for any block.
    const int64_t entry = RecordEntry(timepoint, pyramidPath);
    if (!m_file.Valid() || entry < 0 || size_t(entry) >= m_index.useStamps.size()) return Raster();
    int64_t& stamp = m_index.useStamps[size_t(entry)];
    if (stamp < k_stampLoadQueued) {
        stamp = m_useCounter++;
        return m_index.rasters[size_t(entry)];
    }
    stamp = k_stampLoadQueued;
    const uint64_t offset = m_index.GetOffset(timepoint, pyramidPath);
    BlockRecordHeader record;
    std::string why;
    bool ok;
    {
        std::lock_guard<std::mutex> fileLock(m_fileMutex);
        ok = ReadMaskRecord(m_file, offset, timepoint, pyramidPath, MaskBlockBytes(m_recordBlockSize), record, why);
    }
    // Reset before the result is checked, so that a failed read is tried again on the next call.
    stamp = k_stampNotCached;  // the reader keeps no blocks
    if (!ok) {
        const long long at = static_cast<long long>(offset);
        QVASSERT(ok, "Failed to read block %lld", at);
        if (record.dataSize != 0) {
            QVASSERT(record.pyramidPath == pyramidPath, "Block path %d is not valid", record.pyramidPath);
            QVASSERT(record.timepoint == timepoint, "Time point %d is not valid", record.timepoint);
        }
        return Raster();
    }
    Raster raster = MaskRecordRaster(record, m_recordBlockSize);
    // Drops the padding at the far ends: a 32-voxel record of a 30-voxel block keeps voxels 0 to
    // 29 on each axis.
    if (raster.Valid() && m_recordBlockSize != m_mainHeader.blockSize)
        raster = raster.Crop(glm::ivec3(0), m_mainHeader.blockSize);
    QVASSERT(raster.Valid() || m_mainHeader.blockSize == glm::ivec3(), "Got invalid raster block");
    // An empty reservation (a host's new one) has nothing to charge.
    if (raster.Valid() && !reservation.IsEmpty()) raster.AssignMemoryReservation(reservation);
    return raster;
}

// The time point is ignored, since all frames share one block layout.
glm::vec3 MaskOctreeReader::GetBlockOffset(int, int level, int code) const {
    return ProjectIO::GetBlockOffset(m_mainHeader.blockSize, k_maskTreeK, level, code);
}

// HasRecord and GetBlock each take the cache lock, so this must not be called with that lock held.
Block MaskOctreeReader::GetBlockByPoint(int timepoint, int level, const glm::vec3& point) {
    Block block;
    const glm::ivec3 bs = m_mainHeader.blockSize;
    // The block sizes are checked before CountableInBlocks divides by them.
    if (level < 0 || level > std::min(m_mainHeader.pyramidHeight, k_deepestLevel) || bs.x < 1 || bs.y < 1 ||
        bs.z < 1 || !CountableInBlocks(point, bs))
        return block;
    const BlockAddress address = GetBlockAddressByPoint(point, bs, k_maskTreeK, level);
    // Set before the record check, so that an unpainted block still tells where it lies.
    block.offset = GetBlockOffset(timepoint, level, address.code);
    if (!HasRecord(timepoint, address.path)) return block;
    // Four bytes per voxel plus 8: a 32 x 32 x 32 block reserves 131080 bytes, while its 16-bit
    // payload takes 65536. The casts keep the product from overflowing an int.
    const uint64_t bytes = 4 * uint64_t(bs.x) * uint64_t(bs.y) * uint64_t(bs.z) + 8;
    MemoryReservation reservation = m_project.GetReserver().MakeReservation(bytes);
    if (reservation.GetSize() < bytes) return block;
    block.raster = GetBlock(timepoint, address.path, reservation);
    return block;
}

Raster MaskOctreeReader::GetCustomBlock(int timepoint, int level, const glm::vec3& origin, const glm::vec3& size) {
    // A box that is not a box of voxels (not finite, or beyond the int range) holds nothing.
    if (!CountableInBlocks(origin, glm::ivec3(1)) || !CountableInBlocks(size, glm::ivec3(1))) return Raster();
    Raster result = Raster::ConstructEmpty(DataTypeAndChannelToRasterType(m_mainHeader.dataType, m_mainHeader.channels),
                                           glm::ivec3(size));
    if (!result.Valid()) return result;
    // Mask pieces are 16-bit; a result of another format stays as created.
    const bool sameType = result.GetDataType() == Raster::R16;
    QVASSERT(sameType, "Different datatypes!");
    if (!sameType) return result;
    ForEachBlockInRegion(
        m_mainHeader.blockSize, k_maskTreeK, level, origin, size,
        [&](const glm::vec3& point) { return GetBlockByPoint(timepoint, level, point); },
        [&](const Block& block, const Raster& piece, const glm::vec3&, const glm::vec3&, const glm::vec3&) {
            // Offsets are taken relative to the box and clamped at its low corner: with the origin
            // at 40, a block at 32 gives -8 and is placed at 0, and one at 64 is placed at 24.
            result.Place(piece, glm::ivec3(glm::max(block.offset - origin, glm::vec3(0.0f))));
            return true;
        });
    return result;
}

}  // namespace ProjectIO
