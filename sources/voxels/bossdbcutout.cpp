/*
 * Turns one blosc-compressed answer into a raster of the requested type and extent, or returns an
 * empty raster with the reason in `error`. The extent, the blosc size limit, the header length,
 * the buffer's validity and its announced size are all checked before the voxel buffer is
 * allocated. Decompression then goes straight into that buffer or, when its rows are padded,
 * through a packed copy.
 */
#include <blosc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "voxels/bossdbreader.h"

Raster DecodeBossDBCutout(const uint8_t* data, size_t size, RasterDataTypes::DataType type, const glm::ivec3& extent,
                          std::string& error) {
    error.clear();
    const uint64_t bytesPerVoxel = Raster::GetBytesPerVoxel(type);
    const uint64_t padded = Raster::ComputeDataSize(type, extent);
    if (bytesPerVoxel == 0 || padded == 0 || extent.x <= 0 || extent.y <= 0 || extent.z <= 0) {
        error = "the block has no voxels";
        return Raster();
    }
    const uint64_t rowBytes = uint64_t(extent.x) * bytesPerVoxel;
    const uint64_t rows = uint64_t(extent.y) * uint64_t(extent.z);
    const uint64_t expected = rowBytes * rows;
    // This limit also keeps `expected` within int, so the int(expected) comparisons after decoding
    // cannot wrap.
    if (expected > uint64_t(BLOSC_MAX_BUFFERSIZE)) {
        error = "the block is larger than one blosc buffer can hold";
        return Raster();
    }
    if (!data || size < BLOSC_MIN_HEADER_LENGTH) {
        error = "the answer is too short for a blosc header";
        return Raster();
    }
    size_t announced = 0;
    if (blosc_cbuffer_validate(data, size, &announced) < 0) {
        error = "the answer is not a complete blosc buffer (damaged or truncated)";
        return Raster();
    }
    // Only an exact match passes, because the row copy below reads `rows` full rows from the
    // decoded bytes.
    if (announced != expected) {
        error = "the answer holds " + std::to_string(announced) + " bytes, " + std::to_string(expected) + " expected";
        return Raster();
    }
    std::shared_ptr<unsigned char> buffer(new (std::nothrow) unsigned char[padded], std::default_delete<unsigned char[]>());
    if (!buffer) {
        error = "out of memory";
        return Raster();
    }
    // If 4 rows of 5 bytes have a padded size of 32, paddedRow is 8 and each row ends in 3 zero
    // bytes.
    const uint64_t paddedRow = padded / rows;
    if (paddedRow == rowBytes) {
        // Rows need no padding: the answer decodes straight into the block's buffer.
        if (blosc_decompress_ctx(data, buffer.get(), padded, 1) != int(expected)) {
            error = "the blosc data does not decode";
            return Raster();
        }
    } else {
        std::vector<unsigned char> packed(expected);
        if (blosc_decompress_ctx(data, packed.data(), packed.size(), 1) != int(expected)) {
            error = "the blosc data does not decode";
            return Raster();
        }
        for (uint64_t row = 0; row < rows; ++row) {
            unsigned char* target = buffer.get() + row * paddedRow;
            std::memcpy(target, packed.data() + row * rowBytes, rowBytes);
            std::memset(target + rowBytes, 0, paddedRow - rowBytes);
        }
    }
    return Raster::ConstructFromData(type, extent, buffer);
}
