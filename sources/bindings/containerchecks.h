#pragma once
// The index checks of the exported lists. They throw std::out_of_range with the parameter's
// name ("index", "count", "capacity") or std::invalid_argument("invalid range"); the export's
// handler turns them into the host's argument errors. Sums are formed in 64 bits, so counts
// near INT_MAX never wrap into a passing range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace QvBindings {

// 0 <= index < size.
inline void CheckElementIndex(int index, size_t size) {
    if (index < 0 || static_cast<uint64_t>(index) >= size) throw std::out_of_range("index");
}

// 0 <= index <= size: a position before which to insert.
inline void CheckInsertIndex(int index, size_t size) {
    if (index < 0 || static_cast<uint64_t>(index) > size) throw std::out_of_range("index");
}

inline void CheckCount(int count) {
    if (count < 0) throw std::out_of_range("count");
}

inline void CheckCapacity(int capacity) {
    if (capacity < 0) throw std::out_of_range("capacity");
}

// The range index .. index + count - 1 of GetRange, RemoveRange and Reverse.
inline void CheckRange(int index, int count, size_t size) {
    if (index < 0) throw std::out_of_range("index");
    if (count < 0) throw std::out_of_range("count");
    if (static_cast<uint64_t>(index) > size || static_cast<uint64_t>(index) + static_cast<uint64_t>(count) > size)
        throw std::invalid_argument("invalid range");
}

// SetRange: the given elements land at index onwards without growing the list.
inline void CheckOverwriteRange(int index, size_t given, size_t size) {
    if (index < 0) throw std::out_of_range("index");
    if (static_cast<uint64_t>(index) + given > size) throw std::out_of_range("index");
}

}  // namespace QvBindings
