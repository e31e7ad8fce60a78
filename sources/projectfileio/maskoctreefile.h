#pragma once
// The mask octree file (.qvk): a block container in mask mode whose records hold raw 16-bit
// mask blocks. These routines read what the painting side and the mask reader share: the
// headers, the index table (or, after an interrupted append, the last complete one) and
// single records.
#include <cstdint>
#include <filesystem>
#include <string>

#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/blockcontainer.h"
#include "projectfileio/index.h"
#include "projectfileio/record.h"

namespace ProjectIO {

// Payload of a record starts this far after its BlockStart marker.
constexpr uint64_t k_maskPayloadOffset = 20;

enum class MaskFileState {
    Missing,    // no file
    Complete,   // the table the last 12 bytes point to is sound
    Recovered,  // the file does not end with a sound table; an earlier complete one is used
    Broken,     // a mask file without any usable table: every block counts as absent
    Refused,    // not a mask file (magic, headers cut short): never written to
};

struct MaskFileContents {
    FirstHeader firstHeader;
    MainHeader mainHeader;
    // Offsets, size, blockCountPerFrame and indexOffset of the table in use; the cache
    // tables are sized to match, every stamp "not cached".
    Index index;
    // Where the table in use ends (the file size when Complete).
    uint64_t tableEnd = 0;
    uint64_t fileSize = 0;
    MaskFileState state = MaskFileState::Missing;
    std::string why;
};

// The .qvk beside a project container: its path with the extension replaced.
std::filesystem::path MaskOctreePathFor(const std::filesystem::path& containerPath);

// Reads the headers and the index of an open mask file. A file whose last 12 bytes do not
// point to a sound table is searched backwards for the last complete one: an append writes
// its new table before it touches the one in use, so a cut-off append leaves that one whole.
MaskFileState ReadMaskFileIndex(const KZ::FileHandle& file, MaskFileContents& contents);

// Bytes of one mask block of `blockSize` (16-bit voxels, scan lines padded to 4 bytes);
// 0 when such a block cannot be stored in one record.
uint64_t MaskBlockBytes(const glm::ivec3& blockSize);

// Reads the record at `offset`: header, payload and end marker, and checks that it holds
// the block of (timepoint, path) with `expectedBytes` of payload. The file position is
// restored. False (with `why`) for anything else; nothing is allocated beyond what the
// file holds.
bool ReadMaskRecord(const KZ::FileHandle& file, uint64_t offset, int timepoint, int path, uint64_t expectedBytes,
                    BlockRecordHeader& record, std::string& why);

// The payload of a read record as an R16 raster of `blockSize` (sharing its bytes).
Raster MaskRecordRaster(const BlockRecordHeader& record, const glm::ivec3& blockSize);

}  // namespace ProjectIO
