/*
 * Finds out whether a mask file can be read and fetches single records from it. ReadMaskFileIndex
 * checks the headers, then tries the table that ends with the file, and searches backwards when
 * that one fails; both ways go through ParseTableEndingAt, so a recovered table passes the same
 * checks as a regular one. Callers hand the offsets it yields to ReadMaskRecord, and
 * MaskRecordRaster turns the record into voxels. The routines keep no state of their own, but
 * reading the index moves the position of the file handle.
 */
#include "projectfileio/maskoctreefile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "projectfileio/record.h"

namespace ProjectIO {
namespace {

constexpr uint32_t k_trailerMagic = IO_INDEX_TABLE_DONE;
// Bytes of a table around its offsets: size, count per frame, count; position and "INDX".
constexpr uint64_t k_tableFrame = 12 + k_indexTrailerSize;
// A damaged file can hold many "INDX" bytes; only this many are tried as tables.
constexpr int k_maxTableCandidates = 1024;
constexpr uint64_t k_scanChunk = uint64_t(1) << 20;

// A table that the trailer ending at `end` would describe, checked against the file: its
// counts agree with its length, it points to itself, and its records lie before it.
bool ParseTableEndingAt(const KZ::FileHandle& file, uint64_t end, Index& index, std::string& why) {
    // The subtractions from `end` below are unsigned, so the smallest possible table, k_tableFrame
    // bytes without offsets, must fit first.
    if (end < k_firstRecordOffset + k_tableFrame) {
        why = "no room for an index table";
        return false;
    }
    uint64_t start = 0;
    file.Seek(end - k_indexTrailerSize);
    // Every 8 bytes beyond the frame are one offset: a table of 73 entries is 584 bytes longer
    // than k_tableFrame. A remainder means that `start` is no real table position.
    if (!file.ReadUInt64(start) || start < k_firstRecordOffset || start > end - k_tableFrame ||
        (end - start - k_tableFrame) % 8 != 0) {
        why = "index position outside the file";
        return false;
    }
    // The head first, so that a stray trailer does not make us read a large region.
    int32_t head[3];
    file.Seek(start);
    const uint64_t count = (end - start - k_tableFrame) / 8;
    if (!file.Read(head, sizeof(head)) || head[2] < 0 || uint64_t(head[2]) != count || head[0] != head[2]) {
        why = "index entry count does not match the table's length";
        return false;
    }
    // `start` lies below `end`, so a corrupt count cannot ask for more memory than the file has
    // bytes.
    std::vector<unsigned char> bytes(size_t(end - start));
    file.Seek(start);
    if (!file.Read(bytes.data(), bytes.size())) {
        why = "index table cut short";
        return false;
    }
    KZ::FileHandle region(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    Index parsed;
    if (!ProjectBlockContainer::ReadIndexTable(region, parsed, why)) return false;
    if (parsed.index_magicword != k_trailerMagic || parsed.indexOffset != start) {
        why = "index table does not point to itself";
        return false;
    }
    // Zero marks a block without a record and is allowed. Any other offset must leave at least
    // k_recordOverhead bytes before the table.
    for (uint64_t offset : parsed.offsets)
        if (offset != 0 && (offset < k_firstRecordOffset || offset > start - k_recordOverhead)) {
            why = "index points outside the records";
            return false;
        }
    index = std::move(parsed);
    return true;
}

// The last table, from the end, that parses: the one an interrupted append left whole.
bool FindLastCompleteTable(const KZ::FileHandle& file, uint64_t fileSize, Index& index, uint64_t& tableEnd) {
    const char magic[4] = {'I', 'N', 'D', 'X'};
    std::vector<char> chunk;
    int tried = 0;
    uint64_t high = fileSize;  // candidates ending at or below this are still to look at
    while (high >= k_firstRecordOffset + k_tableFrame && tried < k_maxTableCandidates) {
        // The comparison keeps the unsigned subtraction from wrapping when less than a chunk
        // remains. The scan stops at the first record, since no table can start inside the
        // headers.
        const uint64_t low = high > k_scanChunk ? std::max<uint64_t>(high - k_scanChunk, k_firstRecordOffset) : k_firstRecordOffset;
        chunk.resize(size_t(high - low));
        file.Seek(low);
        if (!file.Read(chunk.data(), chunk.size())) return false;
        // Walking down from the end makes the first table that parses the latest one. `i` is the
        // end of the marker within the chunk, so low + i is its end in the file.
        for (size_t i = chunk.size(); i >= 4 && tried < k_maxTableCandidates; --i) {
            if (std::memcmp(chunk.data() + i - 4, magic, 4) != 0) continue;
            ++tried;
            std::string why;
            Index candidate;
            if (ParseTableEndingAt(file, low + i, candidate, why)) {
                index = std::move(candidate);
                tableEnd = low + i;
                return true;
            }
        }
        if (low == k_firstRecordOffset) break;
        // With low = 5000, markers ending at 5004 or later have been tried. The next chunk
        // therefore ends at 5003: it takes in those that begin before 5000 and repeats none.
        high = low + 3;  // a marker may straddle the chunk border
    }
    return false;
}

}  // namespace

std::filesystem::path MaskOctreePathFor(const std::filesystem::path& containerPath) {
    std::filesystem::path path = containerPath;
    return path.replace_extension(".qvk");
}

uint64_t MaskBlockBytes(const glm::ivec3& blockSize) {
    // A 5 x 1 x 1 block takes 12 bytes: 10 of voxels, padded to a multiple of 4. An oversized
    // block gives 0, which ReadMaskRecord answers with "no record".
    const uint64_t bytes = Raster::ComputeDataSize(Raster::R16, blockSize);
    return bytes <= uint64_t(k_maxRecordDataSize) ? bytes : 0;
}

MaskFileState ReadMaskFileIndex(const KZ::FileHandle& file, MaskFileContents& contents) {
    contents = MaskFileContents();
    if (!file.Valid()) return contents.state = MaskFileState::Missing;
    contents.fileSize = file.GetSize();
    file.Seek(k_firstHeaderOffset);
    if (contents.fileSize < k_firstRecordOffset || !ProjectBlockContainer::ReadFirstHeader(file, contents.firstHeader) ||
        !ProjectBlockContainer::ReadMainHeader(file, contents.mainHeader)) {
        contents.why = "headers cut short";
        return contents.state = MaskFileState::Refused;
    }
    if (contents.firstHeader.magicInt != IO_MAGIC_INT_MASK) {
        contents.why = "not a mask file";
        return contents.state = MaskFileState::Refused;
    }
    if ((contents.firstHeader.version & IO_VERSION_MASK) > IO_VERSION) {
        contents.why = "written by a newer version";
        return contents.state = MaskFileState::Refused;
    }
    Index& index = contents.index;
    uint32_t last = 0;
    file.Seek(contents.fileSize - 4);
    if (file.ReadUInt(last) && last == k_trailerMagic &&
        ParseTableEndingAt(file, contents.fileSize, index, contents.why)) {
        contents.tableEnd = contents.fileSize;
        contents.state = MaskFileState::Complete;
    } else if (FindLastCompleteTable(file, contents.fileSize, index, contents.tableEnd)) {
        contents.why = "the file does not end with a sound index table";
        contents.state = MaskFileState::Recovered;
    } else {
        contents.why = "no sound index table";
        index = Index();
        return contents.state = MaskFileState::Broken;
    }
    // Offsets, rasters and stamps share one entry number, so the cache tables need the length of
    // the table just read.
    index.rasters.assign(index.offsets.size(), Raster());
    index.useStamps.assign(index.offsets.size(), k_stampNotCached);
    return contents.state;
}

bool ReadMaskRecord(const KZ::FileHandle& file, uint64_t offset, int timepoint, int path, uint64_t expectedBytes,
                    BlockRecordHeader& record, std::string& why) {
    record = BlockRecordHeader();
    if (offset < k_firstRecordOffset || expectedBytes == 0) {
        why = "no record";
        return false;
    }
    const uint64_t back = file.Tell();
    bool ok = false;
    file.Seek(offset);
    // The order matters: identity and size are compared before ReadBlockData, so the payload is
    // read only once its size is known to be the expected one.
    if (!record.Read(file))
        why = "record header unreadable";
    else if (record.timepoint != timepoint || record.pyramidPath != path)
        why = "record holds another block";
    else if (uint64_t(record.dataSize) != expectedBytes)
        why = "record holds a block of another size";
    else if (!record.ReadBlockData(file))
        why = "payload or end marker unreadable";
    else
        ok = true;
    file.Seek(back);
    return ok;
}

Raster MaskRecordRaster(const BlockRecordHeader& record, const glm::ivec3& blockSize) {
    // The size must match exactly, because the raster takes its layout from blockSize and not from
    // the record's length.
    if (!record.data || uint64_t(record.dataSize) != MaskBlockBytes(blockSize)) return Raster();
    return Raster::ConstructFromData(Raster::R16, blockSize, record.data);
}

}  // namespace ProjectIO
