#include "meshes/marchingcubes/unsetvector.h"

#include <sys/mman.h>

namespace MarchingCubes {

void* AllocateLargeArray(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Advice only: without huge pages the array works the same, page by page.
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void FreeLargeArray(void* p, size_t bytes) {
    if (p) ::munmap(p, bytes);
}

}  // namespace MarchingCubes
