#include "meshes/marchingcubes/unsetvector.h"

#include <sys/mman.h>

#include <cstdint>

namespace MarchingCubes {

namespace {

// The size of a huge page. A huge page backs only a whole, aligned stretch of it, so a large
// array starts on such a boundary: otherwise its first stretch, a good part of an array of a
// few of them, faults page by page. Its end is mapped to the next boundary too where that adds
// at most an eighth to it (a huge page is taken whole once touched); else the rest past the
// last whole huge page stays in small pages.
constexpr size_t k_hugePage = size_t(2) << 20;
constexpr size_t k_smallPage = size_t(4) << 10;

size_t MappedBytes(size_t bytes) {
    const size_t huge = (bytes + k_hugePage - 1) / k_hugePage * k_hugePage;
    return (huge - bytes) * 8 <= bytes ? huge : (bytes + k_smallPage - 1) / k_smallPage * k_smallPage;
}

}  // namespace

void* AllocateLargeArray(size_t bytes) {
    if (bytes > SIZE_MAX - 2 * k_hugePage) return nullptr;
    const size_t mapped = MappedBytes(bytes);
    void* raw = ::mmap(nullptr, mapped + k_hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (at + k_hugePage - 1) / k_hugePage * k_hugePage;
    // The unaligned head and the tail past the mapped end are given back.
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
