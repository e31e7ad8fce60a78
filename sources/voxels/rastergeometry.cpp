// Cutting, pasting, clearing, mirroring and nearest-neighbour resampling of voxel boxes.
// Whole scan lines move with one block copy; nothing here converts values.
#include <cstring>

#include <glm/vector_relational.hpp>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"

namespace {

// The box lies inside the extent, computed wide so that huge values cannot wrap. A negative
// position or size passes the bounds assertion, so it is reported here.
bool BoxInside(const glm::ivec3& pos, const glm::ivec3& size, const glm::ivec3& extent) {
    for (int a = 0; a < 3; ++a) {
        if (pos[a] < 0 || size[a] < 0) {
            QVWARN("Refused a box at (%d, %d, %d) of size (%d, %d, %d): negative position or size", pos.x, pos.y,
                   pos.z, size.x, size.y, size.z);
            return false;
        }
        // In 32 bits, position 2147483647 plus size 1 would wrap to a negative number and pass. A
        // box may touch the far edge: position 6 with size 4 fits an extent of 10.
        if (static_cast<int64_t>(pos[a]) + size[a] > extent[a]) return false;
    }
    return true;
}

// Nearest source index for target index i when resampling sourceExtent voxels to targetExtent.
inline int NearestSource(int i, int sourceExtent, int targetExtent) {
    // Samples at voxel centres, hence the half. Shrinking 4 to 2 picks sources 1 and 3 (0.5 * 2
    // and 1.5 * 2); growing 2 to 4 picks 0, 0, 1, 1.
    const int s = static_cast<int>((static_cast<float>(i) + 0.5f) *
                                   (static_cast<float>(sourceExtent) / static_cast<float>(targetExtent)));
    // Float rounding with large extents can land exactly on sourceExtent, one past the last voxel.
    // For an extent of zero this yields -1, so callers must turn away empty sources first.
    return s < sourceExtent ? s : sourceExtent - 1;
}

}  // namespace

void Raster::Clear(const glm::ivec3& pos, const glm::ivec3& size) {
    QVASSERT(glm::all(glm::lessThanEqual(size + pos, GetSize())), "Can not clear region, out of bounds!");
    // Repeats the asserted bound, so that a box outside the raster changes nothing even where
    // execution continues past the assertion.
    if (!BoxInside(pos, size, m_size) || !HasLayout()) return;
    const size_t bpv = GetBytesPerVoxel();
    // Cleared line by line, because the voxels between two lines of the box belong to the rest of
    // the raster and must survive.
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            std::memset(GetScanLinePtr(pos.y + y, pos.z + z) + bpv * pos.x, 0, bpv * static_cast<size_t>(size.x));
}

Raster Raster::Crop(const glm::ivec3& pos, const glm::ivec3& size) const {
    // Built before any check, so each exit returns a raster made for the requested type and size,
    // and callers need not handle a different shape.
    Raster result = ConstructEmpty(m_dataType, size);
    QVASSERT(glm::all(glm::lessThanEqual(size + pos, GetSize())), "Can not crop, out of bounds!");
    // A box that does not fit gives the zero-filled box: nothing is read outside this raster.
    if (!BoxInside(pos, size, m_size) || !HasLayout() || !result.HasLayout() || result.m_dataSize == 0)
        return result;
    // The full box has the same line layout on both sides, so a single copy moves everything, line
    // padding included.
    if (pos == glm::ivec3(0) && size == m_size) {
        std::memcpy(result.m_buffer.get(), m_buffer.get(), static_cast<size_t>(result.m_dataSize));
    } else {
        const size_t bpv = GetBytesPerVoxel();
        const size_t bytes = bpv * static_cast<size_t>(size.x);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                std::memcpy(result.GetScanLinePtr(y, z), GetScanLinePtr(pos.y + y, pos.z + z) + bpv * pos.x, bytes);
    }
    // Reading a file-mapped raster pulls its pages into memory; this lets them go again. It does
    // nothing for ordinary rasters.
    TrimWorkingSet(0, static_cast<size_t>(m_dataSize));
    return result;
}

void Raster::Place(Raster r, const glm::ivec3& pos) {
    QVASSERT(r.m_dataType == m_dataType, "Different datatypes!");
    QVASSERT(glm::all(glm::lessThanEqual(r.GetSize() + pos, GetSize())), "Can not place, out of bounds!");
    // Bytes of another type would land at the wrong offsets and could cross a buffer's end.
    if (r.m_dataType != m_dataType || r.m_dataSize == 0 || !r.m_buffer || !m_buffer) return;
    // The byte count is compared as well as the size, since two rasters of equal size can differ
    // in line padding; a longer source would run past this buffer.
    if (pos == glm::ivec3(0) && r.m_size == m_size && r.m_dataSize <= m_dataSize) {
        std::memcpy(m_buffer.get(), r.m_buffer.get(), static_cast<size_t>(r.m_dataSize));
        return;
    }
    // Once a non-empty box is known to fit, this raster has at least one line too, so the line
    // arithmetic below works on real counts.
    if (!BoxInside(pos, r.m_size, m_size) || r.m_size.y == 0 || r.m_size.z == 0) return;

    // A buffer whose bytes per line are not a multiple of 4 holds tightly packed lines.
    auto stride = [](const Raster& raster) -> uint64_t {
        // The layout is inferred from the buffer's own size. Two lines of three one-byte voxels in
        // 6 bytes give 3 per line, so tightly packed; in 8 bytes they give 4, so aligned.
        const uint64_t lines = static_cast<uint64_t>(raster.m_size.y) * static_cast<uint64_t>(raster.m_size.z);
        const uint64_t perLine = lines ? raster.m_dataSize / lines : 0;
        return perLine % 4 != 0 ? raster.GetScanLineSize() : raster.GetScanLineSizeAligned();
    };
    const uint64_t sourceStride = stride(r);
    const uint64_t targetStride = stride(*this);
    const size_t bpv = GetBytesPerVoxel();
    const size_t bytes = bpv * static_cast<size_t>(r.m_size.x);
    const uint64_t sourceLines = static_cast<uint64_t>(r.m_size.y) * static_cast<uint64_t>(r.m_size.z);
    const uint64_t targetLines = static_cast<uint64_t>(m_size.y) * static_cast<uint64_t>(m_size.z);
    // Both buffers are proven large enough for their inferred stride before the first byte is
    // written. The copy loop has no checks of its own and depends on this.
    if (bytes > sourceStride || sourceStride * sourceLines > r.m_dataSize ||
        bpv * static_cast<uint64_t>(m_size.x) > targetStride || targetStride * targetLines > m_dataSize) {
        QVWARN("Can not place: a buffer is smaller than its size states");
        return;
    }
    for (int z = 0; z < r.m_size.z; ++z) {
        for (int y = 0; y < r.m_size.y; ++y) {
            const uint64_t sourceLine = static_cast<uint64_t>(z) * r.m_size.y + y;
            const uint64_t targetLine = static_cast<uint64_t>(pos.z + z) * m_size.y + pos.y + y;
            const size_t target = static_cast<size_t>(targetStride * targetLine + bpv * pos.x);
            std::memcpy(m_buffer.get() + target, r.m_buffer.get() + sourceStride * sourceLine, bytes);
            // Released after each line, not at the end, so that pasting a large block into a
            // file-mapped volume never keeps the whole block resident.
            TrimWorkingSet(target, bytes);
        }
    }
}

void Raster::PlaceResized(Raster r, const glm::ivec3& pos, const glm::ivec3& size) {
    QVASSERT(r.m_dataType == m_dataType, "Different datatypes!");
    QVASSERT(glm::all(glm::lessThanEqual(size + pos, GetSize())), "Can not place, out of bounds!");
    // Stricter than Place: lines are reached through GetScanLinePtr here, without an inferred
    // stride, so both rasters must have the regular layout.
    if (r.m_dataType != m_dataType || !BoxInside(pos, size, m_size) || !HasLayout() || !r.HasLayout()) return;
    if (pos == glm::ivec3(0) && r.m_size == size && size == m_size) {
        std::memcpy(m_buffer.get(), r.m_buffer.get(), static_cast<size_t>(ComputeDataSize(m_dataType, m_size)));
        return;
    }
    // An empty source has no nearest voxel; NearestSource would return -1 and the copy would read
    // before the buffer.
    if (r.m_size.x <= 0 || r.m_size.y <= 0 || r.m_size.z <= 0) return;
    const size_t bpv = GetBytesPerVoxel();
    for (int z = 0; z < size.z; ++z) {
        // Slice and line indices are resolved once per slice and line, leaving only x to be
        // computed per voxel.
        const int sz = NearestSource(z, r.m_size.z, size.z);
        for (int y = 0; y < size.y; ++y) {
            const int sy = NearestSource(y, r.m_size.y, size.y);
            const unsigned char* source = r.GetScanLinePtr(sy, sz);
            unsigned char* target = GetScanLinePtr(pos.y + y, pos.z + z) + bpv * pos.x;
            for (int x = 0; x < size.x; ++x)
                std::memcpy(target + bpv * x, source + bpv * NearestSource(x, r.m_size.x, size.x), bpv);
        }
    }
    TrimWorkingSet(0, static_cast<size_t>(m_dataSize));
}

Raster Raster::Resize(const glm::ivec3& newSize, bool aligned) const {
    Raster result = ConstructEmpty(m_dataType, newSize);
    // Returns the new raster with nothing resampled into it when there is no target to fill or no
    // readable source.
    if (newSize.z <= 0 || result.m_dataSize == 0 || !HasLayout()) return result;
    if (m_size.x <= 0 || m_size.y <= 0 || m_size.z <= 0) return result;
    const size_t bpv = GetBytesPerVoxel();
    for (int z = 0; z < newSize.z; ++z) {
        const int sz = NearestSource(z, m_size.z, newSize.z);
        for (int y = 0; y < newSize.y; ++y) {
            const int sy = NearestSource(y, m_size.y, newSize.y);
            // The same flag is used for reading and writing, so source and target are addressed
            // with the same kind of line spacing.
            const unsigned char* source = GetScanLinePtr(sy, sz, aligned);
            unsigned char* target = result.GetScanLinePtr(y, z, aligned);
            for (int x = 0; x < newSize.x; ++x)
                std::memcpy(target + bpv * x, source + bpv * NearestSource(x, m_size.x, newSize.x), bpv);
        }
    }
    return result;
}

Raster Raster::MirrorY() const {
    Raster result = ConstructEmpty(*this);
    if (!HasLayout() || result.m_dataSize == 0) return result;
    // Source and result share type and size, so the full aligned line can be copied, padding
    // included.
    const size_t line = GetScanLineSizeAligned();
    // Line y goes to height - 1 - y within the same slice: with four lines, 0 lands on 3 and 1 on
    // 2. Writing to a separate raster avoids having to swap pairs.
    for (int z = 0; z < m_size.z; ++z)
        for (int y = 0; y < m_size.y; ++y)
            std::memcpy(result.GetScanLinePtr(m_size.y - 1 - y, z), GetScanLinePtr(y, z), line);
    return result;
}
