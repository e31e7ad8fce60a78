// The accumulator of block results and their merge into one welded mesh per slot.
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "meshes/marchingcubes/marchingcubes.h"
#include "meshes/marchingcubes/meshsimplifier.h"
#include "kzframework/kzassert.h"

namespace MarchingCubes {

void MeshBlockResults::Reset(int slotCount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t slots = size_t(std::clamp(slotCount, 1, k_labelSlots));
    m_blocks.assign(slots, {});
    m_counts.assign(slots, 0);
}

bool MeshBlockResults::Append(int slot, BlockResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot < 0 || size_t(slot) >= m_counts.size()) return false;
    m_blocks[size_t(slot)].push_back(std::move(result));
    ++m_counts[size_t(slot)];
    return true;
}

int32_t MeshBlockResults::GetCount(int slot) const {
    return slot < 0 || size_t(slot) >= m_counts.size() ? 0 : m_counts[size_t(slot)];
}

const std::vector<BlockResult>& MeshBlockResults::GetBlocks(int slot) const {
    static const std::vector<BlockResult> k_empty;
    return slot < 0 || size_t(slot) >= m_blocks.size() ? k_empty : m_blocks[size_t(slot)];
}

bool MeshBlockResults::IsEmpty() const {
    return std::all_of(m_counts.begin(), m_counts.end(), [](int32_t count) { return count < 1; });
}

namespace {

struct KeyedVertex {
    int64_t key;
    uint32_t block, local;
};

// Least-significant-digit radix sort on the keys less `base`, 11 bits a pass over the bits the
// largest of them uses.
void SortByKey(std::vector<KeyedVertex>& entries, int64_t base, std::vector<KeyedVertex>& scratch) {
    int64_t largest = 0;
    for (const KeyedVertex& e : entries) largest = std::max(largest, e.key - base);
    constexpr int k_digitBits = 11;
    constexpr size_t k_digits = size_t(1) << k_digitBits;
    scratch.resize(entries.size());
    std::vector<size_t> starts(k_digits + 1);
    for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += k_digitBits) {
        std::fill(starts.begin(), starts.end(), size_t(0));
        for (const KeyedVertex& e : entries) ++starts[size_t(((e.key - base) >> shift) & int64_t(k_digits - 1)) + 1];
        for (size_t d = 0; d < k_digits; ++d) starts[d + 1] += starts[d];
        for (const KeyedVertex& e : entries) scratch[starts[size_t(((e.key - base) >> shift) & int64_t(k_digits - 1))]++] = e;
        entries.swap(scratch);
    }
}

// Runs work(i) for i in 0 .. count - 1 on up to `threads` threads, the caller's among them,
// and returns once every item is done. The caller does not wait for a helper that has not yet
// started (on a busy machine one may start late): a helper that finds no item left ends
// without touching `work`, and the state it reads lives as long as it does.
void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& work) {
    struct Shared {
        std::atomic<size_t> next{0};
        size_t count = 0;
        const std::function<void(size_t)>* work = nullptr;
        std::mutex mutex;
        std::condition_variable allDone;
        size_t done = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->work = &work;
    auto run = [](Shared& s) {
        size_t finished = 0;
        for (size_t i = s.next++; i < s.count; i = s.next++) {
            (*s.work)(i);
            ++finished;
        }
        if (finished == 0) return;
        std::lock_guard<std::mutex> lock(s.mutex);
        s.done += finished;
        if (s.done == s.count) s.allDone.notify_all();
    };
    for (size_t t = 1; t < std::min(threads, count); ++t) {
        try {
            std::thread([shared, run] { run(*shared); }).detach();
        } catch (const std::system_error&) {
            break;  // no more threads: the caller does the rest
        }
    }
    run(*shared);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
}

// Below this many block vertices the weld runs on the calling thread alone, unless told.
constexpr size_t k_parallelWeld = 100000;

// Steps shared by both merges: the blocks' vertices numbered in ascending key order (equal keys
// of neighbouring blocks are one vertex) and their triangles over those numbers. Each block's
// keys are sorted, so the key range splits into parts that are welded apart and at once: a
// part gathers its keys from every block (two binary searches a block), sorts and numbers them
// from where the parts before it end.
std::shared_ptr<MeshData> Weld(const MeshBlockResults& results, uint16_t label, int threadCount) {
    auto mesh = std::make_shared<MeshData>();
    const int slot = int(label) - 1;
    if (results.GetCount(slot) < 1) return mesh;
    const std::vector<BlockResult>& blocks = results.GetBlocks(slot);

    size_t total = 0;
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    std::vector<size_t> firstTriangle(blocks.size() + 1, 0);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::vector<int64_t>& keys = blocks[b].keys;
        total += keys.size();
        firstTriangle[b + 1] = firstTriangle[b] + blocks[b].triangles.size();
        if (keys.empty()) continue;
        lowest = std::min(lowest, keys.front());
        highest = std::max(highest, keys.back());
    }
    const size_t triangles = firstTriangle.back();
    // Threads as asked; one a core when not, unless the mesh is too small to share out.
    const size_t threads = threadCount > 0           ? size_t(threadCount)
                           : total < k_parallelWeld ? 1
                                                    : std::max(1u, std::thread::hardware_concurrency());
    // Parts of equal key spans, several a thread so that uneven ones even out.
    const size_t parts = total == 0 ? 0 : threads == 1 ? 1 : threads * 4;
    std::vector<int64_t> bounds(parts + 1);
    for (size_t p = 0; p <= parts; ++p)
        bounds[p] = p == parts ? highest + 1 : lowest + int64_t(__int128(highest + 1 - lowest) * int64_t(p) / int64_t(parts));

    std::vector<std::vector<int64_t>> global(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) global[b].resize(blocks[b].keys.size());
    std::vector<std::vector<KeyedVertex>> sorted(parts);
    std::vector<size_t> distinct(parts + 1, 0);
    ParallelFor(parts, threads, [&](size_t p) {
        std::vector<KeyedVertex>& entries = sorted[p];
        for (size_t b = 0; b < blocks.size(); ++b) {
            const std::vector<int64_t>& keys = blocks[b].keys;
            const auto from = std::lower_bound(keys.begin(), keys.end(), bounds[p]);
            const auto to = std::lower_bound(from, keys.end(), bounds[p + 1]);
            for (auto k = from; k != to; ++k) entries.push_back({*k, uint32_t(b), uint32_t(k - keys.begin())});
        }
        std::vector<KeyedVertex> scratch;
        SortByKey(entries, bounds[p], scratch);
        size_t count = 0;
        for (size_t i = 0; i < entries.size(); ++i) count += i == 0 || entries[i].key != entries[i - 1].key;
        distinct[p + 1] = count;
    });
    for (size_t p = 0; p < parts; ++p) distinct[p + 1] += distinct[p];
    mesh->vertices.resize(distinct[parts]);
    ParallelFor(parts, threads, [&](size_t p) {
        int64_t id = int64_t(distinct[p]) - 1;
        const std::vector<KeyedVertex>& entries = sorted[p];
        for (size_t i = 0; i < entries.size(); ++i) {
            const KeyedVertex& v = entries[i];
            if (i == 0 || v.key != entries[i - 1].key)
                mesh->vertices[size_t(++id)] = glm::vec4(blocks[v.block].vertices[v.local].position, 0.0f);
            global[v.block][v.local] = id;
        }
    });
    mesh->vertexCount = mesh->vertices.size();

    mesh->indices.resize(triangles * 3);
    ParallelFor(blocks.size(), threads, [&](size_t b) {
        int64_t* to = mesh->indices.data() + firstTriangle[b] * 3;
        const std::vector<int64_t>& ids = global[b];
        for (const BlockTriangle& t : blocks[b].triangles) {
            *to++ = ids[t.a];
            *to++ = ids[t.b];
            *to++ = ids[t.c];
        }
    });
    mesh->triangleCount = triangles;
    return mesh;
}

int64_t Find(std::vector<int64_t>& parent, int64_t i) {
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

}  // namespace

void FindComponents(MeshData& mesh) {
    const size_t n = size_t(mesh.vertexCount);
    std::vector<int64_t> parent(n), size(n, 1);
    for (size_t i = 0; i < n; ++i) parent[i] = int64_t(i);
    auto join = [&](int64_t p, int64_t q) {
        const int64_t rp = Find(parent, p), rq = Find(parent, q);
        if (rp == rq) return;
        parent[size_t(rq)] = rp;
        size[size_t(rp)] += size[size_t(rq)];
    };
    const int64_t* t = mesh.indices.data();
    for (uint64_t i = 0; i < mesh.triangleCount; ++i, t += 3) {
        join(t[0], t[1]);
        join(t[1], t[2]);
        join(t[2], t[0]);
    }
    std::vector<uint64_t> triangleCounts(n, 0);
    mesh.triangleComponents.assign(size_t(mesh.triangleCount), -1);
    t = mesh.indices.data();
    for (uint64_t i = 0; i < mesh.triangleCount; ++i, t += 3) {
        const int64_t root = Find(parent, t[0]);
        mesh.triangleComponents[size_t(i)] = root;
        ++triangleCounts[size_t(root)];
    }
    mesh.componentCount = 0;
    mesh.componentRoots.clear();
    mesh.componentVertexCounts.clear();
    mesh.componentTriangleCounts.clear();
    // Roots in vertex order: a fixed order, which the component numbering of the meshes follows.
    for (size_t i = 0; i < n; ++i) {
        if (parent[i] != int64_t(i)) continue;
        if (uint64_t(size[i]) > k_smallComponent && triangleCounts[i] > k_smallComponent) {
            mesh.componentRoots.push_back(i);
            mesh.componentVertexCounts.push_back(uint64_t(size[i]));
            mesh.componentTriangleCounts.push_back(triangleCounts[i]);
            ++mesh.componentCount;
        }
    }
}

std::shared_ptr<MeshData> MergeBlocks(const MeshBlockResults& results, bool withComponents, uint16_t label,
                                      int threads) {
    std::shared_ptr<MeshData> mesh = Weld(results, label, threads);
    if (withComponents) FindComponents(*mesh);
    return mesh;
}

std::shared_ptr<MeshData> MergeBlocksSimplified(const MeshBlockResults& results, bool withComponents,
                                                uint16_t label) {
    std::shared_ptr<MeshData> mesh = Weld(results, label, 0);
    if (mesh->triangleCount > 0 && mesh->vertexCount <= uint64_t(INT32_MAX) && mesh->triangleCount <= uint64_t(INT32_MAX)) {
        if (MeshSimplifier::SimplifyInPlace(mesh->vertices, mesh->indices, int32_t(mesh->triangleCount) / 3, false)) {
            mesh->vertexCount = mesh->vertices.size();
            mesh->triangleCount = mesh->indices.size() / 3;
        }
    } else if (mesh->triangleCount > 0) {
        Print(LogWarning, "A mesh of %llu triangles is too large to simplify; it is kept whole",
              static_cast<unsigned long long>(mesh->triangleCount));
    }
    if (withComponents) FindComponents(*mesh);
    return mesh;
}

}  // namespace MarchingCubes
