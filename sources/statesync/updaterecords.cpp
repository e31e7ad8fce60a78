/*
 * Writes an embedded file as a byte count plus bytes, and pads a digest into a fixed text field.
 */
#include "statesync/updaterecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace StateSync {

bool Codec<KZ::FileHandle>::Write(const KZ::FileHandle& file, const KZ::FileHandle& x) {
    const uint64_t size = x.Valid() ? x.GetSize() : 0;
    if (!Encode(file, size)) return false;
    if (size == 0) return true;
    if (const void* memory = x.GetPointerConst()) return WriteBytes(file, memory, size);
    std::vector<uint8_t> bytes(size);
    // The read position is saved and put back even when the read failed, since the caller still
    // holds this handle.
    const uint64_t position = x.Tell();
    x.Seek(0);
    const bool read = x.Read(bytes.data(), size);
    x.Seek(position);
    return read && WriteBytes(file, bytes.data(), size);
}

std::array<char, 65> MakeHashField(const std::string& digest) {
    std::array<char, 65> field{};
    // Copying at most 64 characters keeps the last byte zero.
    std::memcpy(field.data(), digest.data(), std::min<size_t>(digest.size(), field.size() - 1));
    return field;
}

}  // namespace StateSync
