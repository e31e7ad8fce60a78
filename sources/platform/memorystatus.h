#pragma once
// Stand-in for the Windows global memory status: the same eight figures, from Linux's
// /proc/meminfo and the process's own address space.
#include <cstdint>

namespace Platform {

struct MemoryStatus {
    uint64_t memoryLoad = 0;  // percent of physical memory in use
    uint64_t totalPhysical = 0;
    uint64_t freePhysical = 0;  // available to new work without swapping
    uint64_t totalPageFile = 0;  // swap
    uint64_t freePageFile = 0;
    uint64_t totalVirtual = 0;  // the process's address-space limit
    uint64_t freeVirtual = 0;
    uint64_t freeExtendedVirtual = 0;  // always 0 here
};

MemoryStatus GetSystemMemoryStatus();

}  // namespace Platform
