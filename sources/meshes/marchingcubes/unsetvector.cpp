#include "meshes/marchingcubes/unsetvector.h"

#include <sys/mman.h>

#include <cstdint>

namespace MarchingCubes {

namespace {

// The size of a huge page. A huge page backs only a whole, aligned stretch of it, so a large
// array starts on such a boundary and is mapped to the next one: otherwise its first and last
// stretches (a good part of an array of a few of them) fault page by page.
constexpr size_t k_hugePage = size_t(2) << 20;

size_t MappedBytes(size_t bytes) { return (bytes + k_hugePage - 1) / k_hugePage * k_hugePage; }

}  // namespace

void* AllocateLargeArray(size_t bytes) {
    if (bytes > SIZE_MAX - 2 * k_hugePage) return nullptr;
    const size_t mapped = MappedBytes(bytes);
    void* raw = ::mmap(nullptr, mapped + k_hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (at + k_hugePage - 1) / k_hugePage * k_hugePage;
    // The unaligned head and the tail past the last huge page are given back.
    if (start > at) ::munmap(raw, start - at);
    if (start - at < k_hugePage) ::munmap(reinterpret_cast<void*>(start + mapped), k_hugePage - (start - at));
    void* p = reinterpret_cast<void*>(start);
    // Advice only: without huge pages the array works the same, page by page.
    ::madvise(p, mapped, MADV_HUGEPAGE);
    return p;
}

void FreeLargeArray(void* p, size_t bytes) {
    if (p) ::munmap(p, MappedBytes(bytes));
}

}  // namespace MarchingCubes
