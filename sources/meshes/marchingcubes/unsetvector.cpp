#include "meshes/marchingcubes/unsetvector.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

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

// Mappings of arrays freed lately, kept for the next ones. The system hands a new mapping over
// zeroed page by page on its first touch, which for a merged mesh of a few tens of MB costs
// about as much as the merge's own work; a mesh made after another (the next label, the next
// run of a tool) takes its memory as it was left. The heap does the same for smaller arrays.
// At most k_keptBytes in k_keptMappings are kept, the oldest given back first; a mapping of more
// than k_largestKept goes back at once, so that one very large mesh does not push out the
// memory of the many smaller ones.
class KeptMappings {
public:
    static constexpr size_t k_keptBytes = size_t(256) << 20;
    static constexpr size_t k_largestKept = size_t(64) << 20;
    static constexpr size_t k_keptMappings = 32;

    // A kept mapping of `mapped` bytes, cut from the smallest that holds as many and is not much
    // larger (a small array must not use up the memory of a large one); null if none.
    void* Take(size_t mapped) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t largest = mapped + std::max(mapped / 4, k_hugePage);
        size_t best = m_kept.size();
        for (size_t i = 0; i < m_kept.size(); ++i)
            if (m_kept[i].bytes >= mapped && m_kept[i].bytes <= largest &&
                (best == m_kept.size() || m_kept[i].bytes < m_kept[best].bytes))
                best = i;
        if (best == m_kept.size()) return nullptr;
        const Mapping found = m_kept[best];
        m_kept.erase(m_kept.begin() + std::ptrdiff_t(best));
        m_bytes -= found.bytes;
        // The rest past what is asked for goes back, so that a mapping is always as long as its
        // array's MappedBytes says when it is freed.
        if (found.bytes > mapped) ::munmap(static_cast<char*>(found.at) + mapped, found.bytes - mapped);
        return found.at;
    }
    void Keep(void* at, size_t mapped) {
        std::vector<Mapping> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (mapped > k_largestKept) {
                dropped.push_back({at, mapped});
            } else {
                m_kept.push_back({at, mapped});
                m_bytes += mapped;
                while (m_bytes > k_keptBytes || m_kept.size() > k_keptMappings) {
                    dropped.push_back(m_kept.front());
                    m_bytes -= m_kept.front().bytes;
                    m_kept.erase(m_kept.begin());
                }
            }
        }
        for (const Mapping& mapping : dropped) ::munmap(mapping.at, mapping.bytes);
    }

private:
    struct Mapping {
        void* at;
        size_t bytes;
    };
    std::mutex m_mutex;
    std::vector<Mapping> m_kept;
    size_t m_bytes = 0;
};

KeptMappings& Kept() {
    // Never destroyed: arrays may be freed by static destructors after it would be.
    static KeptMappings* const s_kept = new KeptMappings;
    return *s_kept;
}

}  // namespace

void* AllocateLargeArray(size_t bytes) {
    if (bytes > SIZE_MAX - 2 * k_hugePage) return nullptr;
    const size_t mapped = MappedBytes(bytes);
    if (void* kept = Kept().Take(mapped)) return kept;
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
    if (p) Kept().Keep(p, MappedBytes(bytes));
}

}  // namespace MarchingCubes
