/*
 * Gathers machine figures from /proc/meminfo and the process's size from /proc/self/status, then
 * derives the load and the free address space from them. A figure that cannot be read becomes 0
 * instead of failing the call. Each figure opens its file anew, so the values are not one
 * snapshot.
 */
#include "platform/memorystatus.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace Platform {

namespace {

// Kilobyte figures of lines "Name:   123 kB"; 0 when the line is missing.
uint64_t ReadKilobytes(const char* file, const char* name) {
    std::ifstream in(file);
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(in, line)) {
        // The colon must follow the name at once, or a longer name with the same beginning would
        // match.
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
            unsigned long long value = 0;
            // The result is in bytes: a line with 16000 kB gives 16384000.
            if (std::sscanf(line.c_str() + length + 1, "%llu", &value) == 1) return uint64_t(value) * 1024;
        }
    }
    return 0;
}

}  // namespace

MemoryStatus GetSystemMemoryStatus() {
    MemoryStatus status;
    status.totalPhysical = ReadKilobytes("/proc/meminfo", "MemTotal");
    status.freePhysical = ReadKilobytes("/proc/meminfo", "MemAvailable");
    // Older kernels have no MemAvailable line.
    if (status.freePhysical == 0) status.freePhysical = ReadKilobytes("/proc/meminfo", "MemFree");
    // Guards against division by zero and unsigned wrap-around. With 16 GiB in total and 4 GiB
    // free the load is 75.
    if (status.totalPhysical > 0 && status.freePhysical <= status.totalPhysical)
        status.memoryLoad = (status.totalPhysical - status.freePhysical) * 100 / status.totalPhysical;
    status.totalPageFile = ReadKilobytes("/proc/meminfo", "SwapTotal");
    status.freePageFile = ReadKilobytes("/proc/meminfo", "SwapFree");
    // A 47-bit user address space unless the process is limited further.
    status.totalVirtual = uint64_t(1) << 47;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < status.totalVirtual)
        status.totalVirtual = limit.rlim_cur;
    const uint64_t used = ReadKilobytes("/proc/self/status", "VmSize");
    status.freeVirtual = used < status.totalVirtual ? status.totalVirtual - used : 0;
    return status;
}

}  // namespace Platform
