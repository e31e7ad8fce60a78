#pragma once
// The growable arrays of the mesh extraction: block results and merged meshes, tens to
// hundreds of megabytes each on dense masks, written whole right after they are sized.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace MarchingCubes {

// Arrays of at least this many bytes are mapped on their own, from a huge-page boundary, in huge
// pages where the system lends them: a first touch then faults once per 2 MB instead of once
// per 4 KB, which costs several times as much in all (a merged mesh of a few MB is written in
// about half the time).
constexpr size_t k_largeArrayBytes = size_t(2) << 20;
// The same for the arrays of block results: many of a few MB each, made by every run and freed
// after its merge, which the heap keeps for the next run below this size (a mapping of their
// own would be faulted anew each time).
constexpr size_t k_largeBlockArrayBytes = size_t(8) << 20;
// Null when the system has no memory for it.
void* AllocateLargeArray(size_t bytes);
void FreeLargeArray(void* p, size_t bytes);

// An allocator whose resize leaves new elements of trivial types unset (zeroing them first
// would touch every page twice) and which maps arrays of `largeFrom` bytes or more on their own.
template <typename T, size_t largeFrom = k_largeArrayBytes>
struct UnsetAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U, largeFrom>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U, largeFrom>&) noexcept {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < largeFrom) return std::allocator<T>::allocate(n);
        void* p = AllocateLargeArray(bytes);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n * sizeof(T) < largeFrom)
            std::allocator<T>::deallocate(p, n);
        else
            FreeLargeArray(p, n * sizeof(T));
    }
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T, typename U, size_t largeFrom>
bool operator==(const UnsetAllocator<T, largeFrom>&, const UnsetAllocator<U, largeFrom>&) noexcept {
    return true;
}
template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;
template <typename T>
using BlockVector = std::vector<T, UnsetAllocator<T, k_largeBlockArrayBytes>>;

}  // namespace MarchingCubes
