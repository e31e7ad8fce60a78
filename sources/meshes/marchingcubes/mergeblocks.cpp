// The accumulator of block results and their merge into one welded mesh per slot.
#include <algorithm>
#include <cstring>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "meshes/marchingcubes/marchingcubes.h"
#include "meshes/marchingcubes/meshsimplifier.h"
#include "meshes/marchingcubes/parallelfor.h"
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

namespace {

// The key of a block's first vertex, its smallest; -1 for a block without vertices.
int64_t FirstKey(const BlockResult& block) {
    const int64_t rowLength = int64_t(block.dims.x + 2) * 3;
    for (int32_t r = 0; r < block.rowsZ * block.rowsY; ++r) {
        if (block.rowStarts[size_t(r)] == block.rowStarts[size_t(r) + 1]) continue;
        const int64_t row = int64_t(block.firstZ + r / block.rowsY) * (block.dims.y + 2) + (block.firstY + r % block.rowsY);
        return row * rowLength + block.codes[block.rowStarts[size_t(r)]];
    }
    return -1;
}

// memcmp of two arrays of `bytes` each; none is equal to none.
int CompareBytes(const void* a, const void* b, size_t bytes) { return bytes == 0 ? 0 : std::memcmp(a, b, bytes); }

}  // namespace

void MeshBlockResults::OrderByPlace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::vector<BlockResult>& blocks : m_blocks) {
        if (blocks.size() < 2) continue;
        std::vector<std::pair<int64_t, size_t>> order(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) order[i] = {FirstKey(blocks[i]), i};
        // Blocks that meet share the vertices of their common face, so a first key can repeat;
        // the rest of the content then decides (two blocks alike in all of it are interchangeable).
        auto before = [&](const std::pair<int64_t, size_t>& x, const std::pair<int64_t, size_t>& y) {
            if (x.first != y.first) return x.first < y.first;
            const BlockResult& a = blocks[x.second];
            const BlockResult& b = blocks[y.second];
            if (a.firstZ != b.firstZ || a.firstY != b.firstY) return std::pair(a.firstZ, a.firstY) < std::pair(b.firstZ, b.firstY);
            if (a.codes.size() != b.codes.size()) return a.codes.size() < b.codes.size();
            if (a.triangles.size() != b.triangles.size()) return a.triangles.size() < b.triangles.size();
            if (a.rowStarts.size() != b.rowStarts.size()) return a.rowStarts.size() < b.rowStarts.size();
            if (const int codes = CompareBytes(a.codes.data(), b.codes.data(), a.codes.size() * sizeof(uint32_t)))
                return codes < 0;
            if (const int rows = CompareBytes(a.rowStarts.data(), b.rowStarts.data(), a.rowStarts.size() * sizeof(uint32_t)))
                return rows < 0;
            return CompareBytes(a.triangles.data(), b.triangles.data(), a.triangles.size() * sizeof(BlockTriangle)) < 0;
        };
        std::sort(order.begin(), order.end(), before);
        std::vector<BlockResult> sorted;
        sorted.reserve(blocks.size());
        for (const auto& entry : order) sorted.push_back(std::move(blocks[entry.second]));
        blocks = std::move(sorted);
    }
}

const std::vector<BlockResult>& MeshBlockResults::GetBlocks(int slot) const {
    static const std::vector<BlockResult> k_empty;
    return slot < 0 || size_t(slot) >= m_blocks.size() ? k_empty : m_blocks[size_t(slot)];
}

bool MeshBlockResults::IsEmpty() const {
    return std::all_of(m_counts.begin(), m_counts.end(), [](int32_t count) { return count < 1; });
}

namespace {

// Each thread of the weld is given at least this many block vertices: a smaller merge runs on
// fewer threads (a small one on the caller's alone), since starting and waking threads would
// cost more than they save.
constexpr size_t k_verticesPerThread = 40000;
// Triangles renumbered as one item of work: items of even size share out evenly, whatever
// the blocks hold.
constexpr size_t k_trianglesPerItem = size_t(1) << 15;

// The vertices of one block in one row of the key grid, with the block's codes and the run's
// first code at hand: a row's runs are ordered and walked without reaching into the blocks.
struct Run {
    const uint32_t* codes;
    uint32_t block, begin, end, first;
};

// Walks the runs of one row (sorted by their first code, then block) in ascending code order;
// equal codes of different blocks are one vertex. The row goes to take(block, begin, end,
// shared) in stretches of one run each, `shared` set when the stretch's first vertex is the one
// before it (an equal code of another block). A stretch runs up to the next code another run
// holds: runs of neighbouring blocks meet only in a few codes, where one block's last edges and
// the next one's first lie in the same voxel column, so that a stretch is most of a run.
template <typename Take>
void WalkRow(const Run* runs, size_t count, const Take& take) {
    if (count == 1) {
        take(runs[0].block, runs[0].begin, runs[0].end, false);
        return;
    }
    constexpr size_t k_inline = 64;
    uint32_t inlineAt[k_inline];
    std::vector<uint32_t> heap;
    uint32_t* at = inlineAt;
    if (count > k_inline) {
        heap.resize(count);
        at = heap.data();
    }
    for (size_t j = 0; j < count; ++j) at[j] = runs[j].begin;
    uint64_t last = UINT64_MAX;
    for (;;) {
        size_t best = count;
        uint64_t lowest = UINT64_MAX, second = UINT64_MAX;
        for (size_t j = 0; j < count; ++j) {
            if (at[j] == runs[j].end) continue;
            const uint64_t code = runs[j].codes[at[j]];
            if (code < lowest) {
                second = lowest;
                lowest = code;
                best = j;
            } else if (code < second) {
                second = code;
            }
        }
        if (best == count) return;
        const Run& run = runs[best];
        const uint32_t* codes = run.codes;
        // Up to the next code of another run, and that code too where this run holds it: the
        // other run's then follows as the same vertex. A run's codes ascend, so the end is found
        // by halving: counting a row costs its stretches, not its vertices.
        const uint32_t from = at[best];
        uint32_t to = uint32_t(std::lower_bound(codes + from + 1, codes + run.end, second) - codes);
        if (to < run.end && codes[to] == second) ++to;
        take(run.block, from, to, codes[from] == last);
        last = codes[to - 1];
        at[best] = to;
    }
}

// Writes a merged mesh's arrays. Large ones (far larger than the caches, touched here for the
// first time) are streamed past the caches: the stores then need not read the lines first.
struct Writer {
    bool stream = false;

    // The vertex of row code `code` in a row whose key-grid y and z, less the half voxel from a
    // lower end to the midpoint, are `y` and `z`.
    void Vertex(glm::vec4* to, uint32_t code, float y, float z) const {
        const uint32_t cell = code / 3, axis = code - cell * 3;
        const float x = float(cell) - 0.5f;
#if defined(__SSE2__)
        const __m128 p = _mm_add_ps(_mm_set_ps(0.0f, z, y, x), _mm_load_ps(k_half[axis]));
        if (stream)
            _mm_stream_ps(reinterpret_cast<float*>(to), p);
        else
            _mm_storeu_ps(reinterpret_cast<float*>(to), p);
#else
        *to = glm::vec4(x + k_half[axis][0], y + k_half[axis][1], z + k_half[axis][2], 0.0f);
#endif
    }
    // Triangles begin .. end-1 of a block, over the merged numbers `ids` of its vertices.
    void Triangles(uint32_t* to, const BlockTriangle* from, const uint32_t* ids, size_t begin, size_t end) const {
        size_t t = begin;
#if defined(__SSE2__)
        if (stream) {
            // Ordinary stores up to a 16-byte boundary (three triangles at most), then four
            // triangles, 48 bytes, at a time.
            for (; t < end && reinterpret_cast<uintptr_t>(to) % 16 != 0; ++t, to += 3) Put(to, from[t], ids);
            for (; t + 4 <= end; t += 4, to += 12) {
                const BlockTriangle* f = from + t;
                auto id = [&](uint32_t v) { return int(ids[v]); };
                _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_setr_epi32(id(f[0].a), id(f[0].b), id(f[0].c), id(f[1].a)));
                _mm_stream_si128(reinterpret_cast<__m128i*>(to + 4),
                                 _mm_setr_epi32(id(f[1].b), id(f[1].c), id(f[2].a), id(f[2].b)));
                _mm_stream_si128(reinterpret_cast<__m128i*>(to + 8),
                                 _mm_setr_epi32(id(f[2].c), id(f[3].a), id(f[3].b), id(f[3].c)));
            }
        }
#endif
        for (; t < end; ++t, to += 3) Put(to, from[t], ids);
    }
    static void Put(uint32_t* to, const BlockTriangle& t, const uint32_t* ids) {
        to[0] = ids[t.a];
        to[1] = ids[t.b];
        to[2] = ids[t.c];
    }
    // Streamed stores are seen by other threads once this ran.
    void Finish() const {
#if defined(__SSE2__)
        if (stream) _mm_sfence();
#endif
    }

    // The half edge from a lower end to the midpoint, along each axis.
    alignas(16) static constexpr float k_half[3][4] = {{0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f, 0.0f}};
};

// Steps shared by both merges: the blocks' vertices numbered in ascending key order (equal keys
// of neighbouring blocks are one vertex) and their triangles over those numbers. The key grid's
// planes are shared out in parts of about equal numbers of block vertices; a part gathers, row
// by row, the runs of vertices every block holds there, counts the row's distinct vertices, and
// once every part's count is known, numbers them from where the parts before it end and writes
// their positions. The triangles then follow in items of equal size, each at its place in the
// append order. One team of threads does all three steps.
std::shared_ptr<MeshData> Weld(const MeshBlockResults& results, uint16_t label, int threadCount) {
    auto mesh = std::make_shared<MeshData>();
    const int slot = int(label) - 1;
    if (results.GetCount(slot) < 1) return mesh;
    const std::vector<BlockResult>& blocks = results.GetBlocks(slot);
    const glm::ivec3 dims = blocks.front().dims;

    // Where each block's triangles and vertex numbers start in the merged arrays.
    std::vector<size_t> firstTriangle(blocks.size() + 1, 0), firstVertex(blocks.size() + 1, 0);
    int32_t lowestZ = INT32_MAX, highestZ = INT32_MIN;
    std::vector<uint8_t> welded(blocks.size(), 0);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const BlockResult& block = blocks[b];
        // A block marched over another grid cannot share keys with the rest: it is left out.
        welded[b] = block.dims == dims && !block.triangles.empty();
        if (block.dims != dims) Print(LogWarning, "A block result of another grid is left out of the merged mesh");
        firstTriangle[b + 1] = firstTriangle[b] + (welded[b] ? block.triangles.size() : 0);
        firstVertex[b + 1] = firstVertex[b] + (welded[b] ? block.VertexCount() : 0);
        if (!welded[b]) continue;
        lowestZ = std::min(lowestZ, block.firstZ);
        highestZ = std::max(highestZ, block.firstZ + block.rowsZ);
    }
    const size_t total = firstVertex.back();
    if (total == 0) return mesh;
    const size_t triangles = firstTriangle.back();
    // The parts follow the threads asked for, the team only as many as the merge keeps busy:
    // the mesh does not depend on either.
    const size_t threads = threadCount > 0 ? size_t(threadCount) : UsableThreads();
    WorkTeam team(std::min(threads, std::max<size_t>(1, total / k_verticesPerThread)));
    const size_t planes = size_t(highestZ - lowestZ);
    const size_t rowsPerPlane = size_t(dims.y) + 2;

    // Parts of whole key planes, several a thread so that uneven ones even out, cut where the
    // block vertices up to a plane pass each part's share.
    std::vector<int32_t> partStart{lowestZ};
    if (threads > 1) {
        std::vector<size_t> planeVertices(planes, 1);
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (!welded[b]) continue;
            const BlockResult& block = blocks[b];
            const uint32_t* starts = block.rowStarts.data();
            for (int32_t z = 0; z < block.rowsZ; ++z)
                planeVertices[size_t(block.firstZ - lowestZ + z)] +=
                    starts[size_t(z + 1) * size_t(block.rowsY)] - starts[size_t(z) * size_t(block.rowsY)];
        }
        const size_t wanted = std::min(planes, threads * 4);
        const size_t weight = total + planes;
        size_t sum = 0;
        for (size_t z = 0; z + 1 < planes; ++z) {
            sum += planeVertices[z];
            if (sum * wanted >= weight * partStart.size()) partStart.push_back(lowestZ + int32_t(z + 1));
        }
    }
    partStart.push_back(highestZ);
    const size_t parts = partStart.size() - 1;

    struct Part {
        std::vector<uint32_t> rowFirst;  // runs of row r: rowFirst[r] .. rowFirst[r+1]-1
        std::vector<Run> runs;
        std::vector<uint32_t> rowVertices;  // distinct vertices of each row
        size_t vertices = 0;
    };
    std::vector<Part> part(parts);
    team.For(parts, [&](size_t p) {
        Part& part_ = part[p];
        const int32_t z0 = partStart[p], z1 = partStart[p + 1];
        const size_t rows = size_t(z1 - z0) * rowsPerPlane;
        part_.rowFirst.assign(rows + 1, 0);
        // Two passes over the blocks: count the runs of each row, then place them.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t b = 0; b < blocks.size(); ++b) {
                if (!welded[b]) continue;
                const BlockResult& block = blocks[b];
                const int32_t from = std::max(z0, block.firstZ), to = std::min(z1, block.firstZ + block.rowsZ);
                for (int32_t z = from; z < to; ++z) {
                    const uint32_t* starts = block.rowStarts.data() + size_t(z - block.firstZ) * size_t(block.rowsY);
                    const size_t rowBase = size_t(z - z0) * rowsPerPlane + size_t(block.firstY);
                    for (int32_t y = 0; y < block.rowsY; ++y) {
                        if (starts[y] == starts[y + 1]) continue;
                        if (pass == 0)
                            ++part_.rowFirst[rowBase + size_t(y) + 1];
                        else
                            part_.runs[part_.rowFirst[rowBase + size_t(y)]++] = {block.codes.data(), uint32_t(b), starts[y],
                                                                                  starts[y + 1], block.codes[starts[y]]};
                    }
                }
            }
            if (pass == 0) {
                for (size_t r = 0; r < rows; ++r) part_.rowFirst[r + 1] += part_.rowFirst[r];
                part_.runs.resize(part_.rowFirst[rows]);
            } else {
                // Placing moved each row's first to its end: shift back.
                for (size_t r = rows; r > 0; --r) part_.rowFirst[r] = part_.rowFirst[r - 1];
                part_.rowFirst[0] = 0;
            }
        }
        part_.rowVertices.assign(rows, 0);
        for (size_t r = 0; r < rows; ++r) {
            Run* runs = part_.runs.data() + part_.rowFirst[r];
            const size_t count = part_.rowFirst[r + 1] - part_.rowFirst[r];
            if (count == 0) continue;
            // Blocks come in the order of their place, so the runs of a row mostly are in order
            // already.
            auto before = [](const Run& a, const Run& b) { return a.first != b.first ? a.first < b.first : a.block < b.block; };
            if (count > 1 && !std::is_sorted(runs, runs + count, before)) std::sort(runs, runs + count, before);
            uint32_t distinct = 0;
            WalkRow(runs, count,
                    [&](uint32_t, uint32_t begin, uint32_t end, bool shared) { distinct += end - begin - uint32_t(shared); });
            part_.rowVertices[r] = distinct;
            part_.vertices += distinct;
        }
    });
    std::vector<size_t> partFirst(parts + 1, 0);
    for (size_t p = 0; p < parts; ++p) partFirst[p + 1] = partFirst[p] + part[p].vertices;
    const size_t vertices = partFirst[parts];
    if (vertices > size_t(UINT32_MAX)) {
        Print(LogWarning, "A mesh of %zu vertices is too large to number in 32 bits; it is left empty", vertices);
        return mesh;
    }
    mesh->vertices.resize(vertices);
    mesh->indices.resize(triangles * 3);
    // The merged number of every block vertex, block after block.
    UnsetVector<uint32_t> numbers(total);
    Writer writer;
    writer.stream = (vertices * sizeof(glm::vec4) >= k_largeArrayBytes) &&
                    reinterpret_cast<uintptr_t>(mesh->vertices.data()) % 16 == 0;
    team.For(parts, [&](size_t p) {
        const Part& part_ = part[p];
        const int32_t z0 = partStart[p];
        uint32_t next = uint32_t(partFirst[p]);
        glm::vec4* out = mesh->vertices.data();
        for (size_t r = 0; r < part_.rowVertices.size(); ++r) {
            const size_t count = part_.rowFirst[r + 1] - part_.rowFirst[r];
            if (count == 0) continue;
            const float y = float(r % rowsPerPlane) - 0.5f, z = float(int64_t(z0) + int64_t(r / rowsPerPlane)) - 0.5f;
            WalkRow(
                part_.runs.data() + part_.rowFirst[r], count,
                [&](uint32_t b, uint32_t begin, uint32_t end, bool shared) {
                    const uint32_t* codes = blocks[b].codes.data();
                    uint32_t* ids = numbers.data() + firstVertex[b];
                    if (shared) ids[begin++] = next - 1;
                    for (uint32_t i = begin; i < end; ++i) {
                        writer.Vertex(out + next, codes[i], y, z);
                        ids[i] = next++;
                    }
                });
        }
        writer.Finish();
    });
    mesh->vertexCount = vertices;

    struct Item {
        uint32_t block;
        size_t begin, end;
    };
    std::vector<Item> items;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t t = 0; welded[b] && t < blocks[b].triangles.size(); t += k_trianglesPerItem)
            items.push_back({uint32_t(b), t, std::min(blocks[b].triangles.size(), t + k_trianglesPerItem)});
    writer.stream = triangles * 3 * sizeof(uint32_t) >= k_largeArrayBytes;
    team.For(items.size(), [&](size_t i) {
        const Item& item = items[i];
        uint32_t* to = mesh->indices.data() + (firstTriangle[item.block] + item.begin) * 3;
        const uint32_t* ids = numbers.data() + firstVertex[item.block];
        writer.Triangles(to, blocks[item.block].triangles.data(), ids, item.begin, item.end);
        writer.Finish();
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
    const uint32_t* t = mesh.indices.data();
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
