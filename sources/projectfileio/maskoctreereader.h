#pragma once
// Reads painted masks (the project's .qvk file) outside the renderer: single mask blocks,
// the block under a point and any box of a level, for mask export, statistics and the host.
#include <cstdint>
#include <mutex>

#include <glm/vec3.hpp>

#include "foundation/memorymanagement/memoryreserver.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/blockcontainer.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/index.h"
#include "projectfileio/maskoctreefile.h"
#include "projectfileio/project.h"

namespace ProjectIO {

class MaskOctreeReader {
public:
    MaskOctreeReader() = default;
    virtual ~MaskOctreeReader() = default;
    MaskOctreeReader(const MaskOctreeReader&) = delete;
    MaskOctreeReader& operator=(const MaskOctreeReader&) = delete;

    // One mask block, read from the file on every call; the caller's reservation pays for
    // it (an empty reservation charges nothing). Empty when the block has no record or cannot
    // be read. Safe from several threads.
    virtual Raster GetBlock(int timepoint, int pyramidPath, MemoryReservation reservation);

    // Opens the mask file of `project` and loads its index; the layout given here replaces
    // the file's main header. Not to be called while other threads read.
    void Init(const Project& project, DataType dataType, Channels channels, glm::ivec3 blockSize, int frameCount,
              int pyramidHeight);

    // The block of `level` holding `point`, with its voxel offset; the raster is empty when
    // no mask was painted there.
    Block GetBlockByPoint(int timepoint, int level, const glm::vec3& point);
    glm::vec3 GetBlockOffset(int timepoint, int level, int code) const;
    // A box of a level, in the project's voxel format, filled from the mask blocks.
    Raster GetCustomBlock(int timepoint, int level, const glm::vec3& origin, const glm::vec3& size);

    MaskFileState GetFileState() const { return m_state; }
    bool HasRecord(int timepoint, int pyramidPath);

private:
    // Entry of a block with a record, -1 otherwise. Under the cache lock.
    int64_t RecordEntry(int timepoint, int pyramidPath) const;

    Project m_project;
    FirstHeader m_firstHeader;
    MainHeader m_mainHeader;
    // Block size of the file's records: the project's, or the same rounded up to 4.
    glm::ivec3 m_recordBlockSize{0};
    Index m_index;
    KZ::FileHandle m_file;
    int64_t m_useCounter = 0;
    MaskFileState m_state = MaskFileState::Missing;
    // Cache lock: stamps, slots and the use counter; held across a whole read. File lock:
    // the file position, inside the cache lock.
    std::mutex m_cacheMutex;
    std::mutex m_fileMutex;
};

}  // namespace ProjectIO
