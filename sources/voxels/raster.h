#pragma once
// The typed three-dimensional voxel buffer that readers, conversion, projects and the host
// exchange. A small value: copies share the byte buffer and the memory reservation.
//
// Byte layout: scan lines of `width` voxels padded to 4 bytes, y fastest, then z; channels
// interleaved inside a voxel; samples little-endian.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "foundation/memorymanagement/memoryreserver.h"
#include "voxels/rasterdatatype.h"

namespace KZ {
class FileHandle;
}

class Raster : public RasterDataTypes {
public:
    Raster();
    Raster(const Raster&) = default;
    Raster& operator=(const Raster&) = default;
    Raster(Raster&& other) noexcept;
    Raster& operator=(Raster&& other) noexcept;
    ~Raster() = default;

    // ---- construction (raster.cpp) ----------------------------------------------------
    // Zero-filled heap buffer. A negative size, a type outside 0..19 or a size too large to
    // address is refused (logged) and gives an invalid raster.
    static Raster ConstructEmpty(DataType type, const glm::ivec3& size);
    // Same type, size, reservation and file-mapped flag as the model, in a new zero-filled buffer.
    static Raster ConstructEmpty(const Raster& model);
    // As ConstructEmpty, but the bytes are left as they come (a reused buffer holds old
    // data): for a caller that writes every byte, line padding included, before any is read.
    static Raster ConstructUninitialized(DataType type, const glm::ivec3& size);
    // Over a buffer the caller shares; it must hold at least the padded byte size.
    static Raster ConstructFromData(DataType type, const glm::ivec3& size, std::shared_ptr<unsigned char> buffer);
    // Backed by a file of our own in the temporary folder, named after `path`'s file name and
    // deleted when the last owner lets go. The buffer is null when the mapping failed.
    static Raster ConstructEmptyFileMapped(DataType type, const glm::ivec3& size, const std::string& path);
    // This raster's reservation becomes exactly its byte size, split off the given one.
    void AssignMemoryReservation(MemoryReservation reservation);

    // ---- accessors ----------------------------------------------------------------------
    glm::ivec3 GetSize() const { return m_size; }
    DataType GetDataType() const { return m_dataType; }
    // Replaces the type alone; the caller keeps the layout consistent.
    void SetDataType(DataType type) { m_dataType = type; }
    size_t GetDataSize() const { return static_cast<size_t>(m_dataSize); }
    // Bytes the binary serialisation writes: byte size plus the 16-byte header.
    size_t size() const { return static_cast<size_t>(m_dataSize) + 16; }
    size_t GetBytesPerVoxel() const { return GetBytesPerVoxel(m_dataType); }
    static size_t GetBytesPerVoxel(DataType type);
    size_t GetScanLineSize() const;
    size_t GetScanLineSizeAligned() const;
    // No bounds check. `aligned` false addresses tightly packed lines.
    unsigned char* GetScanLinePtr(int y, int z, bool aligned = true);
    const unsigned char* GetScanLinePtr(int y, int z, bool aligned = true) const;
    bool Valid() const;
    bool IsFileMapped() const { return m_fileMapped; }
    const MemoryReservation& GetMemoryReservation() const { return m_reservation; }
    const std::shared_ptr<unsigned char>& GetBuffer() const { return m_buffer; }
    // Offset of corner `index` (bit 0 x, bit 1 y, bit 2 z) of a 2x2x2 cell; (-1000, ...) otherwise.
    static glm::ivec3 GetMask(int index);
    // Padded byte size of a type and size; 0 for a bad type, a negative size or an overflow.
    static uint64_t ComputeDataSize(DataType type, const glm::ivec3& size);

    // ---- geometry (rastergeometry.cpp, rasterdownsample.cpp) --------------------------
    void Clear(const glm::ivec3& pos, const glm::ivec3& size);
    Raster Crop(const glm::ivec3& pos, const glm::ivec3& size) const;
    void Place(Raster r, const glm::ivec3& pos);
    void PlaceResized(Raster r, const glm::ivec3& pos, const glm::ivec3& size);
    Raster Resize(const glm::ivec3& newSize, bool aligned = true) const;
    Raster MirrorY() const;
    // Half the size on every axis. Integer types round the mean half away from zero; float
    // and half-float types keep the fractional mean. The majority rule votes on the first
    // two bytes of each voxel (one byte for one-byte voxels).
    Raster DownSample2X(const glm::ivec3& edge = glm::ivec3(0), bool majority = false) const;
    // The same, written into `target` (same type) with the result's corner at `at`; false,
    // with nothing written, when the result would not fit there.
    bool DownSample2XInto(Raster& target, const glm::ivec3& at, const glm::ivec3& edge, bool majority) const;

    // ---- values and channels (rastervalues.cpp) -------------------------------------
    static Raster Combine(const Raster& a, const Raster& b);
    static Raster Combine(const Raster& a, const Raster& b, const Raster& c);
    static Raster Combine(const Raster& a, const Raster& b, const Raster& c, const Raster& d);
    Raster ExtractChannel(int channel) const;
    // Float sources are clamped to the target range.
    Raster ConvertTo8Bit() const;
    Raster ConvertTo16Bit() const;
    Raster ConvertToFloat() const;
    Raster ConvertToR16Bit(int channel) const;
    Raster Inverse() const;
    Raster LinearTransform(float scale, float offset) const;

    // ---- the raster file (rasterfile.cpp) -------------------------------------------
    // Writes path + ".tmp" and renames it; false (logged) when anything failed.
    bool Export(const std::string& path) const;
    // Replaces this raster with the file's; on any failure the raster stays unchanged.
    bool Import(const std::string& path);

private:
    static Raster Construct(DataType type, const glm::ivec3& size, bool zeroed);
    friend bool ReadRasterFile(const KZ::FileHandle& file, Raster& raster, const std::string& name);
    // True when the buffer exists and covers the padded layout of type and size.
    bool HasLayout() const;
    // Releases [begin, begin + length) of a file-mapped buffer from the working set.
    void TrimWorkingSet(size_t begin, size_t length) const;

    std::shared_ptr<unsigned char> m_buffer;
    uint64_t m_dataSize = 0;
    MemoryReservation m_reservation;
    bool m_fileMapped = false;
    glm::ivec3 m_size{0, 0, 0};
    DataType m_dataType = R8;
};

namespace KZ {
// Data type, width, height, depth (int32 each), then the whole padded buffer. Reading refuses
// a bad type, a negative size or a buffer the rest of the file cannot hold.
bool Write(const FileHandle& file, const Raster& raster);
bool Read(const FileHandle& file, Raster& raster);
}  // namespace KZ
