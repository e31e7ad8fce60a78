// The raster file (a 20-byte header, then the buffer as one compressed payload) and the
// raster's binary serialisation. Everything taken from a file is checked against the type,
// the size and the bytes the file still holds before anything is allocated.
#include "voxels/rasterfile.h"

#include <filesystem>
#include <system_error>

#include <lz4.h>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

namespace {

// Stops at the first failed read, so later entries keep whatever the caller put there; a false
// result means the array must not be used.
bool ReadHeaderInts(const KZ::FileHandle& file, int32_t* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!file.ReadInt(values[i])) return false;
    return true;
}

// The type and size of a stored raster, refused when negative or not one of the twenty types.
bool CheckStoredShape(int32_t type, const glm::ivec3& size, const std::string& where) {
    // The cast happens before the value is known to be a real type, so this lookup has to come
    // first: zero bytes per voxel marks an unknown type, and the size computation below relies on
    // a known one.
    if (Raster::GetBytesPerVoxel(static_cast<Raster::DataType>(type)) == 0) {
        Print(LogError, "%s: unknown raster data type %d", where.c_str(), type);
        return false;
    }
    if (size.x < 0 || size.y < 0 || size.z < 0) {
        Print(LogError, "%s: negative raster size (%d, %d, %d)", where.c_str(), size.x, size.y, size.z);
        return false;
    }
    // A byte size of zero has two meanings here. With three non-zero extents it signals a size
    // that cannot be represented; with an extent of zero, such as (0, 5, 5), it is the true size
    // of an empty raster, which is accepted.
    if (Raster::ComputeDataSize(static_cast<Raster::DataType>(type), size) == 0 && size.x && size.y && size.z) {
        Print(LogError, "%s: raster size (%d, %d, %d) is too large", where.c_str(), size.x, size.y, size.z);
        return false;
    }
    return true;
}

// Whether the rest of the file can decode to `bytes`: a raw payload must hold them all, an
// LZ4 block can expand at most about 255 times. The position is kept.
bool PayloadCanHold(const KZ::FileHandle& file, uint64_t bytes) {
    // The length is only peeked at: the position goes back on success and failure alike, because
    // ReadCompressed expects to start at the length itself.
    const uint64_t start = file.Tell();
    int32_t length = 0;
    if (!file.ReadInt(length)) {
        file.Seek(start);
        return false;
    }
    const uint64_t remaining = file.Remaining();
    file.Seek(start);
    // A length of zero or less marks a raw payload, stored byte for byte. The remaining count was
    // taken after the length field, so it covers payload bytes only.
    if (length <= 0) return bytes <= remaining;
    // A stated length of 100 admits at most 100 * 256 + 64 = 25664 decoded bytes. Widening to 64
    // bits before multiplying keeps a large length from overflowing.
    return static_cast<uint64_t>(length) <= remaining && bytes <= static_cast<uint64_t>(length) * 256 + 64;
}

}  // namespace

bool Raster::Export(const std::string& path) const {
    // An empty raster may lack a buffer and is still written; only a non-zero size without bytes
    // behind it is refused.
    if (m_dataSize != 0 && !m_buffer) {
        Print(LogError, "Raster export to %s refused: the raster has no buffer", path.c_str());
        return false;
    }
    // Writing beside the target and renaming at the end means a failed write leaves an existing
    // file at the path as it was.
    const std::string temporary = path + ".tmp";
    bool ok;
    {
        KZ::FileHandle file = KZ::OpenDiskFile(temporary, KZ::IFile::FILE_WRITE);
        ok = file.Valid();
        if (!ok) {
            Print(LogError, "Could not create %s", temporary.c_str());
            return false;
        }
        // The order is type, x, y, z, byte size, payload, and ReadRasterFile depends on it. The
        // chain stops at the first failure, and the handle's scope ends before the rename below.
        ok = file.WriteInt(static_cast<int32_t>(m_dataType)) && file.WriteInt(m_size.x) && file.WriteInt(m_size.y) &&
             file.WriteInt(m_size.z) && file.WriteUInt(static_cast<uint32_t>(m_dataSize)) &&
             file.WriteCompressed(m_buffer.get(), m_dataSize);
        file.Flush();
    }
    std::error_code error;
    if (ok) std::filesystem::rename(temporary, path, error);
    // When writing failed, no rename was tried and the error is still clear, so both conditions
    // are needed. The removal reuses the error code only to avoid throwing; its outcome is
    // ignored.
    if (!ok || error) {
        Print(LogError, "Could not write the raster file %s", path.c_str());
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool Raster::Import(const std::string& path) {
    // The path is used as given, so a relative path starts at the working folder.
    KZ::FileHandle file = KZ::OpenDiskFile(path, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        Print(LogWarning, "Could not open the raster file %s", path.c_str());
        return false;
    }
    // Decoding goes into a local raster, so a refused file leaves this one untouched.
    Raster loaded;
    if (!ReadRasterFile(file, loaded, path)) return false;
    // The reservation and the file-mapped flag stay with this raster.
    m_buffer = std::move(loaded.m_buffer);
    m_dataSize = loaded.m_dataSize;
    m_size = loaded.m_size;
    m_dataType = loaded.m_dataType;
    return true;
}

bool ReadRasterFile(const KZ::FileHandle& file, Raster& raster, const std::string& name) {
    const char* where = name.c_str();
    int32_t header[5] = {};
    if (!ReadHeaderInts(file, header, 5)) {
        Print(LogError, "%s: the raster header is cut short", where);
        return false;
    }
    const glm::ivec3 size(header[1], header[2], header[3]);
    if (!CheckStoredShape(header[0], size, name)) return false;
    const Raster::DataType type = static_cast<Raster::DataType>(header[0]);
    const uint64_t expected = Raster::ComputeDataSize(type, size);
    const uint32_t stated = static_cast<uint32_t>(header[4]);
    // The stated size holds just 32 bits, so the comparison alone is not enough: an expected size
    // of 4294967396 truncates to 100 and would match a stated 100. The LZ4 limit, just under 2
    // GiB, rules such sizes out.
    if (stated != static_cast<uint32_t>(expected) || expected >= static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE)) {
        Print(LogError, "%s: stated byte size %u does not match type %d and size (%d, %d, %d)", where, stated,
              header[0], size.x, size.y, size.z);
        return false;
    }
    // Must stay ahead of ConstructEmpty, or a tiny file stating a huge size would trigger the full
    // allocation.
    if (!PayloadCanHold(file, expected)) {
        Print(LogError, "%s: the file is too short for %llu voxel bytes", where,
              static_cast<unsigned long long>(expected));
        return false;
    }
    Raster loaded = Raster::ConstructEmpty(type, size);
    if (expected != 0 && !loaded.GetBuffer()) return false;
    // An empty raster skips the payload read, so the handle then stays right behind the header.
    if (expected != 0 && !file.ReadCompressed(loaded.GetBuffer().get(), expected)) {
        Print(LogError, "%s: the voxel payload is damaged or short", where);
        return false;
    }
    raster = std::move(loaded);
    return true;
}

namespace KZ {

// Unlike the raster file, this record carries neither a byte size nor compression: four integers,
// then the raw voxel bytes. Read has to derive the byte count from type and size.
bool Write(const FileHandle& file, const Raster& raster) {
    const glm::ivec3 size = raster.GetSize();
    bool ok = Write(file, static_cast<int32_t>(raster.GetDataType()));
    // With the call on the left of &&, each header field is attempted even after an earlier one
    // failed, while the failure is still remembered.
    ok = Write(file, size.x) && ok;
    ok = Write(file, size.y) && ok;
    ok = Write(file, size.z) && ok;
    if (raster.GetDataSize() != 0) ok = raster.GetBuffer() && file.Write(raster.GetBuffer().get(), raster.GetDataSize()) && ok;
    return ok;
}

bool Read(const FileHandle& file, Raster& raster) {
    int32_t header[4] = {};
    bool ok = true;
    for (int32_t& value : header) ok = Read(file, value) && ok;
    if (!ok) return false;
    const glm::ivec3 size(header[1], header[2], header[3]);
    if (!CheckStoredShape(header[0], size, "Raster record")) return false;
    const Raster::DataType type = static_cast<Raster::DataType>(header[0]);
    const uint64_t bytes = Raster::ComputeDataSize(type, size);
    // Raw bytes correspond one to one with file bytes, so a plain comparison suffices before
    // allocating.
    if (bytes > file.Remaining()) {
        Print(LogError, "Raster record: %llu voxel bytes stated, %llu left in the file",
              static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(file.Remaining()));
        return false;
    }
    Raster loaded = Raster::ConstructEmpty(type, size);
    if (bytes != 0 && !loaded.GetBuffer()) return false;
    if (bytes != 0 && !file.Read(loaded.GetBuffer().get(), bytes)) {
        QVASSERT(false, "IO Error");
        return false;
    }
    // Assigned last, so each earlier return leaves the caller's raster unchanged.
    raster = std::move(loaded);
    return true;
}

}  // namespace KZ
