/*
 * Converts the container's headers and index table between their structs and their bytes in the
 * file. The readers start at the current file position and do no seeking, so the caller positions
 * the file first. ReadMainHeader takes the fields as they come, and IsMainHeaderSound then judges
 * whether they can be used. ReadIndexTable needs no such second step for its counts, because it
 * checks them against the bytes left in the file.
 */
#include "projectfileio/blockcontainer.h"

#include <cstring>

#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/record.h"

namespace ProjectIO {

bool ProjectBlockContainer::WriteFirstHeader(const KZ::FileHandle& file, const FirstHeader& header) {
    bool ok = KZ::Write(file, header.magicInt);
    return KZ::Write(file, header.version) && ok;
}

bool ProjectBlockContainer::WriteMainHeader(const KZ::FileHandle& file, const MainHeader& header) {
    const int32_t fields[7] = {header.blockSize.x,     header.blockSize.y, header.blockSize.z,       header.frameCount,
                               header.pyramidHeight, int32_t(header.channels), int32_t(header.dataType)};
    bool ok = true;
    // The write stands left of &&, so a failed field does not keep the later ones from being
    // tried, yet one failure still makes the result false.
    for (int32_t field : fields) ok = KZ::Write(file, field) && ok;
    return ok;
}

bool ProjectBlockContainer::ReadFirstHeader(const KZ::FileHandle& file, FirstHeader& header) {
    uint32_t fields[2];
    if (!file.Read(fields, sizeof(fields))) return false;
    header.magicInt = fields[0];
    header.version = fields[1];
    return true;
}

bool ProjectBlockContainer::ReadMainHeader(const KZ::FileHandle& file, MainHeader& header) {
    int32_t fields[7];
    if (!file.Read(fields, sizeof(fields))) return false;
    header.blockSize = glm::ivec3(fields[0], fields[1], fields[2]);
    header.frameCount = fields[3];
    header.pyramidHeight = fields[4];
    // These casts accept numbers outside the enumerations; IsMainHeaderSound does the range check.
    header.channels = Channels(fields[5]);
    header.dataType = DataType(fields[6]);
    return true;
}

bool ProjectBlockContainer::IsMainHeaderSound(const MainHeader& header, std::string& why) {
    if (header.blockSize.x <= 0 || header.blockSize.y <= 0 || header.blockSize.z <= 0) {
        why = "block size not positive";
        return false;
    }
    if (header.channels < 1 || header.channels > 4 || header.dataType < UINT8 || header.dataType > FLOAT) {
        why = "unknown voxel format";
        return false;
    }
    // Must follow the format check above, because the raster type is derived from the channel
    // count and data type.
    const auto type = DataTypeAndChannelToRasterType(header.dataType, header.channels);
    const uint64_t bytes = Raster::ComputeDataSize(type, header.blockSize);
    if (bytes == 0 || PayloadCapacity(bytes) == 0) {
        why = "blocks too large for one record";
        return false;
    }
    if (header.frameCount < 1 || header.pyramidHeight < 0) {
        why = "frame count or pyramid height out of range";
        return false;
    }
    // The count is held in 64 bits, so multiplying it by the frame count is not done in 32-bit
    // arithmetic.
    const int64_t perFrame = Index::BlockCountPerFrame(8, header.pyramidHeight);
    if (perFrame == 0 || perFrame * header.frameCount >= int64_t(k_maxIndexEntries)) {
        why = "more blocks than an index can hold";
        return false;
    }
    return true;
}

// Layout: three 32-bit counts, 8 bytes per entry, the 8-byte index offset, then the 4-byte magic
// word. Three entries give 12 + 24 + 12 = 48 bytes, with the index offset at 36 and the magic word
// at 44. The size field is written as it stands, so it must equal the number of offsets or
// ReadIndexTable will refuse the table.
std::string ProjectBlockContainer::EncodeIndexTable(const Index& index) {
    const int32_t count = int32_t(index.offsets.size());
    std::string bytes(12 + 8 * size_t(count) + k_indexTrailerSize, '\0');
    char* at = bytes.data();
    const int32_t head[3] = {index.size, index.blockCountPerFrame, count};
    std::memcpy(at, head, sizeof(head));
    if (count > 0) std::memcpy(at + 12, index.offsets.data(), 8 * size_t(count));
    std::memcpy(at + 12 + 8 * size_t(count), &index.indexOffset, 8);
    std::memcpy(at + 20 + 8 * size_t(count), &index.index_magicword, 4);
    return bytes;
}

bool ProjectBlockContainer::WriteIndexTable(const KZ::FileHandle& file, const Index& index) {
    const std::string bytes = EncodeIndexTable(index);
    const bool ok = file.Write(bytes.data(), bytes.size());
    QVASSERT(ok, "IO Error");
    return ok;
}

bool ProjectBlockContainer::ReadIndexTable(const KZ::FileHandle& file, Index& index, std::string& why) {
    // Taken before the first read, so it covers the whole table including the three counts.
    const uint64_t length = file.Remaining();
    int32_t head[3];
    if (length < 12 + k_indexTrailerSize || !file.Read(head, sizeof(head))) {
        why = "index table too short";
        return false;
    }
    const int32_t size = head[0], perFrame = head[1], count = head[2];
    // Checked before the vector is allocated, so a damaged count cannot ask for a huge amount of
    // memory. A count of 3 passes only when exactly 48 bytes were left.
    if (count < 0 || uint64_t(count) >= k_maxIndexEntries || length != 12 + 8 * uint64_t(count) + k_indexTrailerSize) {
        why = "index entry count does not match the table's length";
        return false;
    }
    if (size != count || perFrame <= 0) {
        why = "index counts disagree";
        return false;
    }
    // Everything is read into locals first, so a table cut short leaves the caller's index
    // unchanged. The magic word is passed on as read, without being compared here.
    std::vector<uint64_t> offsets(static_cast<size_t>(count));
    uint64_t indexOffset = 0;
    uint32_t magic = 0;
    if ((count > 0 && !file.Read(offsets.data(), 8 * uint64_t(count))) || !file.ReadUInt64(indexOffset) ||
        !file.ReadUInt(magic)) {
        why = "index table cut short";
        return false;
    }
    index.offsets = std::move(offsets);
    index.size = size;
    index.blockCountPerFrame = perFrame;
    index.indexOffset = indexOffset;
    index.index_magicword = magic;
    return true;
}

}  // namespace ProjectIO

