#include "foundation/memorymanagement/bufferpool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace BufferPool {
namespace {

// Size classes: whole MiB up to the huge page size (2 MiB), multiples of it above. A buffer of
// 1 MiB (a band of rows, a piece's slab) shares a huge page with its neighbour instead of
// having one cleared for it alone; larger buffers fill whole huge pages, and sizes that
// differ by a few bytes (a block and its compressed bound) share a class.
constexpr uint64_t k_hugePageBytes = uint64_t(2) << 20;
constexpr uint64_t k_smallClassBytes = uint64_t(1) << 20;
constexpr uint64_t k_maxDefaultRetain = uint64_t(1) << 30;
// New buffers are cut from regions mapped this large. Every mapping (and every change to
// one) takes the process's address-space lock for writing, which stalls the page faults of
// all other threads meanwhile; and the first fault in a new mapping takes that lock itself,
// for as long as the kernel needs to clear the page. One mapping for many buffers keeps
// workers that touch fresh memory at once from queueing behind each other. Only address
// space is taken: pages come on first touch.
constexpr uint64_t k_regionBytes = uint64_t(128) << 20;

uint64_t ClassOf(uint64_t bytes) {
    const uint64_t unit = bytes <= k_hugePageBytes ? k_smallClassBytes : k_hugePageBytes;
    return (bytes + unit - 1) / unit * unit;
}

class Pool {
public:
    Pool() {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        const uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
        m_retainLimit = std::min(k_maxDefaultRetain, physical / 8);
    }

    // A mapped buffer of `length` bytes (a class size) and whether it is fresh (all zero).
    unsigned char* Take(uint64_t length, bool& fresh) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_idle.find(length);
            if (found != m_idle.end() && !found->second.empty()) {
                unsigned char* buffer = found->second.back();
                found->second.pop_back();
                m_idleBytes -= length;
                fresh = false;
                return buffer;
            }
        }
        unsigned char* carved = Carve(length);
        if (!carved) {
            // Idle buffers of other sizes may be what stands in the way.
            Trim();
            carved = Carve(length);
            if (!carved) return nullptr;
        }
        fresh = true;
        return carved;
    }

    void Give(unsigned char* buffer, uint64_t length) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_idleBytes + length <= m_retainLimit) {
                m_idle[length].push_back(buffer);
                m_idleBytes += length;
                return;
            }
        }
        munmap(buffer, size_t(length));
    }

    void Trim() {
        std::map<uint64_t, std::vector<unsigned char*>> idle;
        unsigned char* rest = nullptr;
        uint64_t restBytes = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            idle.swap(m_idle);
            m_idleBytes = 0;
            // The part of the region not yet handed out goes too; the next buffer maps anew.
            rest = m_regionNext;
            restBytes = m_regionLeft;
            m_regionNext = nullptr;
            m_regionLeft = 0;
        }
        // Buffers cut from one region lie side by side: unmapped as one range each, so that
        // the other cores drop their stale translations once per range rather than once per
        // buffer (on virtual machines each such round costs more than the unmapping itself).
        std::vector<std::pair<unsigned char*, uint64_t>> ranges;
        for (auto& [length, buffers] : idle)
            for (unsigned char* buffer : buffers) ranges.emplace_back(buffer, length);
        if (rest) ranges.emplace_back(rest, restBytes);
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 0; i < ranges.size();) {
            unsigned char* const start = ranges[i].first;
            uint64_t length = ranges[i].second;
            for (++i; i < ranges.size() && ranges[i].first == start + length; ++i) length += ranges[i].second;
            munmap(start, size_t(length));
        }
    }

    void SetRetainLimit(uint64_t bytes) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_retainLimit = bytes;
            if (m_idleBytes <= bytes) return;
        }
        Trim();
    }

    uint64_t GetRetainLimit() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_retainLimit;
    }

    uint64_t GetIdleBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_idleBytes;
    }

private:
    // Maps `bytes` (a whole number of MiB) aligned to the huge page size, so that huge pages
    // can back all of it; null when refused.
    static unsigned char* MapAligned(uint64_t bytes) {
        const uint64_t padded = bytes + k_hugePageBytes;
        void* mapped = mmap(nullptr, size_t(padded), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t aligned = (start + k_hugePageBytes - 1) / k_hugePageBytes * k_hugePageBytes;
        const uintptr_t end = start + padded;
        if (aligned > start) munmap(mapped, size_t(aligned - start));
        if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), size_t(end - aligned - bytes));
        madvise(reinterpret_cast<void*>(aligned), size_t(bytes), MADV_HUGEPAGE);  // a hint: refused where huge pages are off
        return reinterpret_cast<unsigned char*>(aligned);
    }

    // A fresh buffer of `length` bytes (a class size): the next part of the current region,
    // or of a new one; a buffer larger than a region is mapped on its own.
    unsigned char* Carve(uint64_t length) {
        if (length > k_regionBytes / 2) return MapAligned(length);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_regionLeft < length) {
            unsigned char* region = MapAligned(k_regionBytes);
            // Where address space is short, the buffer takes a mapping of its own.
            if (!region) return MapAligned(length);
            // What the old region has left was never touched: it goes back unused.
            if (m_regionNext && m_regionLeft > 0) munmap(m_regionNext, size_t(m_regionLeft));
            m_regionNext = region;
            m_regionLeft = k_regionBytes;
        }
        unsigned char* buffer = m_regionNext;
        m_regionNext += length;
        m_regionLeft -= length;
        return buffer;
    }

    std::mutex m_mutex;
    unsigned char* m_regionNext = nullptr;  // the current region's first byte not handed out
    uint64_t m_regionLeft = 0;
    std::map<uint64_t, std::vector<unsigned char*>> m_idle;
    uint64_t m_idleBytes = 0;
    uint64_t m_retainLimit = 0;
};

// Never destroyed: buffers may come back from static destructors after main has returned.
Pool& Instance() {
    static Pool* s_pool = new Pool();
    return *s_pool;
}

}  // namespace

std::shared_ptr<unsigned char> Acquire(uint64_t bytes, bool zeroed) {
    if (bytes == 0 || bytes > SIZE_MAX - k_hugePageBytes) return {};
    if (bytes < k_minPooledBytes) {
        void* data = zeroed ? std::calloc(size_t(bytes), 1) : std::malloc(size_t(bytes));
        if (!data) return {};
        return std::shared_ptr<unsigned char>(static_cast<unsigned char*>(data), [](unsigned char* p) { std::free(p); });
    }
    const uint64_t length = ClassOf(bytes);
    bool fresh = false;
    unsigned char* buffer = Instance().Take(length, fresh);
    if (!buffer) return {};
    if (zeroed && !fresh) std::memset(buffer, 0, size_t(bytes));
    try {
        return std::shared_ptr<unsigned char>(buffer, [length](unsigned char* p) { Instance().Give(p, length); });
    } catch (...) {
        Instance().Give(buffer, length);
        return {};
    }
}

void SetRetainLimit(uint64_t bytes) { Instance().SetRetainLimit(bytes); }
uint64_t GetRetainLimit() { return Instance().GetRetainLimit(); }
uint64_t GetIdleBytes() { return Instance().GetIdleBytes(); }
void Trim() { Instance().Trim(); }

}  // namespace BufferPool
