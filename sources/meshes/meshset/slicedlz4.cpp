/*
 * Cuts arrays into slices, compresses the slices as separate LZ4 blocks on several threads, and
 * joins the blocks of one array on request. Compress lays all slices in one flat list, with
 * m_firstSlice marking where each array's run begins, and the packed blocks stay in m_packed.
 * JoinedBound and Join only read that state, so they are of use after a Compress that returned
 * true, and until the next one replaces it.
 */
#include "meshes/meshset/slicedlz4.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include <lz4.h>
#include <lz4hc.h>

#include "foundation/memorymanagement/bufferpool.h"
#include "projectfileio/lz4joined.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr size_t k_align = 64;

// Rounds up to a multiple of k_align: 1 gives 64, 64 stays 64 and 65 gives 128.
size_t AlignUp(size_t n) { return (n + k_align - 1) / k_align * k_align; }

}  // namespace

void SlicedLZ4::Pack(Slice& slice, void* state, int level) {
    const int written = LZ4_compress_HC_extStateHC(state, reinterpret_cast<const char*>(slice.input),
                                                   reinterpret_cast<char*>(slice.packed), int(slice.inputBytes),
                                                   int(slice.packedCapacity), level);
    // LZ4 answers 0 when it could not compress. The slice then has no bytes and an unknown last
    // sequence, which clears its ok flag and makes Compress return false.
    slice.packedBytes = written > 0 ? size_t(written) : 0;
    // Found while the block is still in this worker's cache, so joining need not walk it.
    slice.last = written > 0 ? ProjectIO::FindLastLz4Sequence(slice.packed, slice.packedBytes) : ProjectIO::k_lz4LastUnknown;
    slice.ok = slice.last != ProjectIO::k_lz4LastUnknown;
}

bool SlicedLZ4::Compress(const std::vector<std::pair<const void*, size_t>>& arrays, size_t sliceBytes, int threads,
                         int level) {
    level = std::clamp(level, 1, LZ4HC_CLEVEL_MAX);
    m_slices.clear();
    m_firstSlice.clear();
    m_packed.reset();
    sliceBytes = std::clamp<size_t>(sliceBytes, 64, size_t(LZ4_MAX_INPUT_SIZE));
    size_t packedTotal = 0;
    for (size_t a = 0; a < arrays.size(); ++a) {
        // Recorded for an empty array too, so that positions in m_firstSlice match the caller's
        // array indices.
        m_firstSlice.push_back(m_slices.size());
        const auto* data = static_cast<const unsigned char*>(arrays[a].first);
        const size_t bytes = arrays[a].second;
        // The last slice takes a short rest along rather than standing alone.
        for (size_t offset = 0; offset < bytes;) {
            // With slices of 1000 bytes, an array of 2200 is cut into 1000 and 1200, because the
            // 200 left over are under a quarter slice; 2300 gives 1000, 1000 and 300. A slice can
            // therefore exceed sliceBytes, which is why its length is checked against LZ4's limit
            // again.
            size_t length = std::min(sliceBytes, bytes - offset);
            if (bytes - offset - length < sliceBytes / 4) length = bytes - offset;
            if (length > size_t(LZ4_MAX_INPUT_SIZE)) return false;
            Slice slice;
            slice.array = a;
            slice.input = data + offset;
            slice.inputBytes = length;
            slice.packedCapacity = size_t(LZ4_compressBound(int(length)));
            packedTotal += AlignUp(slice.packedCapacity);
            m_slices.push_back(slice);
            offset += length;
        }
    }
    // The end mark lets the run of array i be read as m_firstSlice[i] up to m_firstSlice[i + 1],
    // the last array included.
    m_firstSlice.push_back(m_slices.size());
    if (m_slices.empty()) return true;

    // One pooled buffer holds every slice's block and each thread's compression state:
    // large fresh buffers cost a page fault per page, which a reused pool buffer does not.
    const size_t workers = std::clamp<size_t>(threads > 0 ? size_t(threads) : size_t(TaskManager::UsableCoreCount()), 1,
                                              m_slices.size());
    const size_t stateBytes = AlignUp(size_t(LZ4_sizeofStateHC()));
    m_packed = BufferPool::Acquire(packedTotal + workers * stateBytes, false);
    if (!m_packed) return false;
    // The blocks come first, each with room for its worst case, and the compression states follow,
    // one per worker.
    unsigned char* next = m_packed.get();
    for (Slice& slice : m_slices) {
        slice.packed = next;
        next += AlignUp(slice.packedCapacity);
    }
    unsigned char* states = next;

    std::atomic<size_t> claimed{0};
    auto work = [&](size_t worker) {
        void* state = states + worker * stateBytes;
        // The atomic increment hands each index to one worker only, and Pack writes only to that
        // slice and that worker's state, so no lock is needed.
        for (size_t i = claimed++; i < m_slices.size(); i = claimed++) Pack(m_slices[i], state, level);
    };
    std::vector<std::thread> helpers;
    for (size_t w = 1; w < workers; ++w) {
        try {
            helpers.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;  // fewer threads: the rest of the slices still get packed below
        }
    }
    // The calling thread is worker 0, so every slice is packed even if no helper could be started.
    work(0);
    for (std::thread& helper : helpers) helper.join();
    return std::all_of(m_slices.begin(), m_slices.end(), [](const Slice& s) { return s.ok; });
}

size_t SlicedLZ4::JoinedBound(size_t index) const {
    if (index + 1 >= m_firstSlice.size()) return 0;
    size_t bound = 0;
    for (size_t s = m_firstSlice[index]; s < m_firstSlice[index + 1]; ++s) bound += m_slices[s].packedBytes;
    return bound;
}

size_t SlicedLZ4::Join(size_t index, unsigned char* out) const {
    // An empty array has an empty block.
    if (index + 1 >= m_firstSlice.size() || m_firstSlice[index] == m_firstSlice[index + 1]) return 0;
    std::vector<ProjectIO::Lz4Piece> pieces;
    for (size_t s = m_firstSlice[index]; s < m_firstSlice[index + 1]; ++s)
        pieces.push_back({m_slices[s].packed, m_slices[s].packedBytes, m_slices[s].last});
    return size_t(ProjectIO::JoinLz4Pieces(pieces, out, JoinedBound(index)));
}
