/*
 * Bounds-checks incoming bytes and encodes strings and rasters on top of that. A failed read
 * latches the reader: Fail() clears its flag and returns false, after which Remaining() is 0 and
 * later reads are refused. Readers decode into a local value and move it out last, so a failure
 * leaves the caller's value as it was.
 */
#include "statesync/recordcodec.h"

#include <limits>

#include "voxels/raster.h"

namespace StateSync {

bool RecordReader::Bytes(void* data, uint64_t size) {
    if (!m_ok || size > m_file.Remaining()) return Fail();
    // An empty read succeeds without touching `data` or the file.
    if (size == 0) return true;
    return m_file.Read(data, size) || Fail();
}

bool RecordReader::Skip(uint64_t size) {
    if (!m_ok || size > m_file.Remaining()) return Fail();
    m_file.Seek(m_file.Tell() + size);
    return true;
}

bool RecordReader::Count(int32_t& count, uint64_t minElementSize) {
    int32_t stated = 0;
    if (!Bytes(&stated, 4)) return false;
    // Dividing what is left avoids the overflow that multiplying the count could cause. With 10
    // bytes left and elements of at least 4, 10 / 4 = 2, so a count of 3 fails. A minimum of 0
    // skips this bound.
    if (stated < 0 || (minElementSize && static_cast<uint64_t>(stated) > Remaining() / minElementSize)) return Fail();
    count = stated;
    return true;
}

bool WriteBytes(const KZ::FileHandle& file, const void* data, uint64_t size) {
    return size == 0 || file.Write(data, size);
}

bool WriteCount(const KZ::FileHandle& file, size_t count) {
    // Refused before anything is written, as a larger count would not fit the int32.
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    const int32_t stated = static_cast<int32_t>(count);
    return WriteBytes(file, &stated, 4);
}

bool Codec<std::string>::Write(const KZ::FileHandle& file, const std::string& x) {
    return WriteCount(file, x.size()) && WriteBytes(file, x.data(), x.size());
}

bool Codec<std::string>::Read(RecordReader& in, std::string& x) {
    int32_t length = 0;
    if (!in.Count(length, 1)) return false;
    std::string parsed(static_cast<size_t>(length), '\0');
    if (!in.Bytes(parsed.data(), parsed.size())) return false;
    x = std::move(parsed);
    return true;
}

// The 16 is the four int32 header fields; Write must emit exactly this many bytes, even for a
// raster lacking its buffer.
uint64_t Codec<Raster>::Size(const Raster& x) { return 16 + Raster::ComputeDataSize(x.GetDataType(), x.GetSize()); }

bool Codec<Raster>::Write(const KZ::FileHandle& file, const Raster& x) {
    const glm::ivec3 size = x.GetSize();
    const int32_t header[4] = {static_cast<int32_t>(x.GetDataType()), size.x, size.y, size.z};
    const uint64_t bytes = Raster::ComputeDataSize(x.GetDataType(), size);
    if (!WriteBytes(file, header, sizeof(header))) return false;
    if (bytes == 0) return true;
    if (x.GetBuffer() && x.GetDataSize() >= bytes) return WriteBytes(file, x.GetBuffer().get(), bytes);
    // A raster without its bytes still keeps the stated layout: zeros.
    const std::vector<uint8_t> zeros(bytes, 0);
    return WriteBytes(file, zeros.data(), bytes);
}

bool Codec<Raster>::Read(RecordReader& in, Raster& x) {
    int32_t header[4] = {};
    if (!in.Bytes(header, sizeof(header))) return false;
    const auto type = static_cast<Raster::DataType>(header[0]);
    const glm::ivec3 size(header[1], header[2], header[3]);
    // The sign and type are checked before the size is computed from them.
    if (header[0] < 0 || Raster::GetBytesPerVoxel(type) == 0 || size.x < 0 || size.y < 0 || size.z < 0) return in.Fail();
    const uint64_t bytes = Raster::ComputeDataSize(type, size);
    if (bytes == 0 && size.x && size.y && size.z) return in.Fail();  // too large to address
    // Must precede ConstructEmpty, or a 16-byte header could demand a huge allocation.
    if (bytes > in.Remaining()) return in.Fail();
    Raster parsed = Raster::ConstructEmpty(type, size);
    if (bytes && (!parsed.GetBuffer() || !in.Bytes(parsed.GetBuffer().get(), bytes))) return in.Fail();
    x = std::move(parsed);
    return true;
}

}  // namespace StateSync
