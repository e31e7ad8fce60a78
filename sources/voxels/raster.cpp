/*
 * Creates voxel buffers and does the size and address arithmetic the rest of Raster builds on. The
 * Construct functions check type and size, take the byte count from ComputeDataSize and fetch
 * memory from the buffer pool; refusals come back as a raster with a data size of 0, not as an
 * exception. GetScanLinePtr relies on the same line padding as ComputeDataSize, so the two must
 * change together.
 */
#include "voxels/raster.h"

#include <cstdint>
#include <cstdlib>

#include "foundation/memorymanagement/bufferpool.h"
#include "kzframework/kzassert.h"

namespace {
// Indexed by the DataType value, so the order must follow that enum: RGB16 is 7 and takes 6 bytes.
constexpr size_t k_bytesPerVoxel[] = {1, 2, 4, 2, 4, 8, 3, 6, 12, 4, 8, 16, 4, 8, 12, 16, 2, 4, 6, 8};
constexpr int k_typeCount = static_cast<int>(sizeof(k_bytesPerVoxel) / sizeof(k_bytesPerVoxel[0]));

// Large buffers (blocks, planes, layers) come from the buffer pool: a buffer that was used
// before costs no page faults, and a fresh one comes zeroed from the kernel, so a large
// buffer is not written twice (once to zero it, once by the operation that fills it).
std::shared_ptr<unsigned char> Allocate(uint64_t bytes, bool zeroed) {
    if (bytes == 0 || bytes > SIZE_MAX) return {};
    return BufferPool::Acquire(bytes, zeroed);
}
}  // namespace

Raster::Raster() = default;

Raster::Raster(Raster&& other) noexcept
    : m_buffer(std::move(other.m_buffer)),
      m_dataSize(other.m_dataSize),
      m_reservation(other.m_reservation),
      m_fileMapped(other.m_fileMapped),
      m_size(other.m_size),
      m_dataType(other.m_dataType) {
    other.m_reservation = MemoryReservation();
}

Raster& Raster::operator=(Raster&& other) noexcept {
    // Without this test, assigning a raster to itself would clear its own reservation below.
    if (this != &other) {
        m_buffer = std::move(other.m_buffer);
        m_dataSize = other.m_dataSize;
        m_reservation = other.m_reservation;
        other.m_reservation = MemoryReservation();
        m_fileMapped = other.m_fileMapped;
        m_size = other.m_size;
        m_dataType = other.m_dataType;
    }
    return *this;
}

size_t Raster::GetBytesPerVoxel(DataType type) {
    const int t = static_cast<int>(type);
    return t >= 0 && t < k_typeCount ? k_bytesPerVoxel[t] : 0;
}

uint64_t Raster::ComputeDataSize(DataType type, const glm::ivec3& size) {
    if (size.x < 0 || size.y < 0 || size.z < 0) return 0;
    // Rounds the line up to a multiple of 4: five RGB8 voxels take 15 bytes and are stored in 16.
    // At most 16 bytes times an int width, this cannot overflow; the products below can.
    const uint64_t line = (GetBytesPerVoxel(type) * static_cast<uint64_t>(size.x) + 3) & ~uint64_t(3);
    uint64_t plane = 0;
    uint64_t total = 0;
    if (__builtin_mul_overflow(line, static_cast<uint64_t>(size.y), &plane) ||
        __builtin_mul_overflow(plane, static_cast<uint64_t>(size.z), &total))
        return 0;
    return total;
}

size_t Raster::GetScanLineSize() const {
    return GetBytesPerVoxel() * static_cast<size_t>(static_cast<uint32_t>(m_size.x));
}

size_t Raster::GetScanLineSizeAligned() const { return (GetScanLineSize() + 3) & ~size_t(3); }

// Planes follow each other without a gap. With 16-byte lines and a height of 4, line y = 1 of
// plane z = 2 starts at 16 * (2 * 4 + 1) = 144.
unsigned char* Raster::GetScanLinePtr(int y, int z, bool aligned) {
    const size_t line = aligned ? GetScanLineSizeAligned() : GetScanLineSize();
    return m_buffer.get() + line * (static_cast<size_t>(z) * static_cast<size_t>(m_size.y) + static_cast<size_t>(y));
}

const unsigned char* Raster::GetScanLinePtr(int y, int z, bool aligned) const {
    return const_cast<Raster*>(this)->GetScanLinePtr(y, z, aligned);
}

// Compares sizes alone and does not look at the buffer. An empty raster is not valid, though
// HasLayout accepts it.
bool Raster::Valid() const { return m_dataSize != 0 && m_dataSize == ComputeDataSize(m_dataType, m_size); }

bool Raster::HasLayout() const {
    if (m_size.x < 0 || m_size.y < 0 || m_size.z < 0 || GetBytesPerVoxel() == 0) return false;
    const uint64_t needed = ComputeDataSize(m_dataType, m_size);
    // A size of 0 means either an empty raster, which needs no buffer, or an overflow, which has
    // no layout.
    if (needed == 0) return m_size.x == 0 || m_size.y == 0 || m_size.z == 0;
    return m_buffer && m_dataSize >= needed;
}

glm::ivec3 Raster::GetMask(int index) {
    // Index 5 is binary 101 and gives (1, 0, 1).
    if (index < 0 || index > 7) return glm::ivec3(-1000);
    return glm::ivec3(index & 1, (index >> 1) & 1, (index >> 2) & 1);
}

Raster Raster::ConstructEmpty(DataType type, const glm::ivec3& size) { return Construct(type, size, true); }

Raster Raster::ConstructUninitialized(DataType type, const glm::ivec3& size) { return Construct(type, size, false); }

Raster Raster::Construct(DataType type, const glm::ivec3& size, bool zeroed) {
    Raster raster;
    raster.m_dataType = type;
    if (size.x < 0 || size.y < 0 || size.z < 0) {
        QVWARN("Refused a raster of negative size (%d, %d, %d)", size.x, size.y, size.z);
        return raster;
    }
    raster.m_size = size;
    if (GetBytesPerVoxel(type) == 0) {
        QVWARN("Refused a raster of unknown data type %d", static_cast<int>(type));
        return raster;
    }
    const uint64_t bytes = ComputeDataSize(type, size);
    // The type is known to be good and no side is negative here, so 0 bytes with three nonzero
    // sides can only mean overflow.
    if (bytes == 0 && size.x != 0 && size.y != 0 && size.z != 0) {
        QVWARN("Refused a raster of size (%d, %d, %d): too large to address", size.x, size.y, size.z);
        raster.m_size = glm::ivec3(0);
        return raster;
    }
    raster.m_buffer = Allocate(bytes, zeroed);
    // Allocate also returns null for 0 bytes; an empty raster is therefore no memory failure.
    if (bytes != 0 && !raster.m_buffer) {
        Print(LogError, "Out of memory for a raster of %llu bytes", static_cast<unsigned long long>(bytes));
        raster.m_size = glm::ivec3(0);
        return raster;
    }
    // Set last, so that the early returns above leave 0 and Valid() is false for them.
    raster.m_dataSize = bytes;
    return raster;
}

Raster Raster::ConstructEmpty(const Raster& model) {
    Raster raster = ConstructEmpty(model.m_dataType, model.m_size);
    raster.m_reservation = model.m_reservation;
    raster.m_fileMapped = model.m_fileMapped;
    return raster;
}

// The buffer's length cannot be checked here; the data size is computed from type and size,
// whatever the buffer holds.
Raster Raster::ConstructFromData(DataType type, const glm::ivec3& size, std::shared_ptr<unsigned char> buffer) {
    Raster raster;
    raster.m_dataType = type;
    if (size.x < 0 || size.y < 0 || size.z < 0) {
        QVWARN("Refused a raster of negative size (%d, %d, %d)", size.x, size.y, size.z);
        return raster;
    }
    raster.m_size = size;
    raster.m_dataSize = ComputeDataSize(type, size);
    raster.m_buffer = std::move(buffer);
    return raster;
}

// Needs a raster already constructed, as its data size is the amount split off.
void Raster::AssignMemoryReservation(MemoryReservation reservation) {
    m_reservation = reservation.SplitOff(m_dataSize);
}
