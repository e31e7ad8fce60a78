// The accumulator of block results and their merge into one welded mesh per slot.
#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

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

const std::vector<BlockResult>& MeshBlockResults::GetBlocks(int slot) const {
    static const std::vector<BlockResult> k_empty;
    return slot < 0 || size_t(slot) >= m_blocks.size() ? k_empty : m_blocks[size_t(slot)];
}

bool MeshBlockResults::IsEmpty() const {
    return std::all_of(m_counts.begin(), m_counts.end(), [](int32_t count) { return count < 1; });
}

namespace {

// Below this many block vertices the weld runs on the calling thread alone, unless told.
constexpr size_t k_parallelWeld = 100000;

// The vertices of one block in one row of the key grid.
struct Run {
    uint32_t block, begin, end;
};

// Walks the runs of one row (sorted by their first code) in ascending code order and calls
// visit(block, vertex, first) for every block vertex, `first` set on the first vertex of each
// distinct code: equal codes of different blocks are one vertex. Runs of neighbouring blocks
// along x meet at most at their ends, so each is taken whole but for the vertex it shares.
template <typename Visit>
void WalkRow(const Run* runs, size_t count, const std::vector<BlockResult>& blocks, const Visit& visit) {
    if (count == 1) {
        for (uint32_t i = runs[0].begin; i < runs[0].end; ++i) visit(runs[0].block, i, true);
        return;
    }
    // Runs that follow each other (each starts at or after where the one before ends, as along
    // x) are taken in turn, a run's first vertex being the last one's where their codes meet.
    bool inTurn = true;
    for (size_t j = 1; j < count && inTurn; ++j)
        inTurn = blocks[runs[j].block].codes[runs[j].begin] >= blocks[runs[j - 1].block].codes[runs[j - 1].end - 1];
    if (inTurn) {
        uint64_t last = UINT64_MAX;
        for (size_t j = 0; j < count; ++j) {
            const Run& run = runs[j];
            const uint32_t* codes = blocks[run.block].codes.data();
            visit(run.block, run.begin, codes[run.begin] != last);
            for (uint32_t i = run.begin + 1; i < run.end; ++i) visit(run.block, i, true);
            last = codes[run.end - 1];
        }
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
            const uint64_t code = blocks[runs[j].block].codes[at[j]];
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
        const uint32_t* codes = blocks[run.block].codes.data();
        while (at[best] < run.end) {
            const uint64_t code = codes[at[best]];
            if (code > second) break;
            visit(run.block, at[best], code != last);
            last = code;
            ++at[best];
            if (code == second) break;
        }
    }
}

// Steps shared by both merges: the blocks' vertices numbered in ascending key order (equal keys
// of neighbouring blocks are one vertex) and their triangles over those numbers. The key grid's
// planes are shared out in parts; a part gathers, row by row, the runs of vertices every block
// holds there, counts the row's distinct vertices, and once every part's count is known,
// numbers them from where the parts before it end and writes their positions. The triangles
// then follow block by block, each at its place in the append order.
std::shared_ptr<MeshData> Weld(const MeshBlockResults& results, uint16_t label, int threadCount) {
    auto mesh = std::make_shared<MeshData>();
    const int slot = int(label) - 1;
    if (results.GetCount(slot) < 1) return mesh;
    const std::vector<BlockResult>& blocks = results.GetBlocks(slot);
    const glm::ivec3 dims = blocks.front().dims;

    size_t total = 0;
    std::vector<size_t> firstTriangle(blocks.size() + 1, 0);
    int32_t lowestZ = INT32_MAX, highestZ = INT32_MIN;
    std::vector<uint8_t> welded(blocks.size(), 0);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const BlockResult& block = blocks[b];
        // A block marched over another grid cannot share keys with the rest: it is left out.
        welded[b] = block.dims == dims && !block.triangles.empty();
        if (!welded[b]) {
            if (block.dims != dims) Print(LogWarning, "A block result of another grid is left out of the merged mesh");
            firstTriangle[b + 1] = firstTriangle[b];
            continue;
        }
        total += block.VertexCount();
        firstTriangle[b + 1] = firstTriangle[b] + block.triangles.size();
        lowestZ = std::min(lowestZ, block.firstZ);
        highestZ = std::max(highestZ, block.firstZ + block.rowsZ);
    }
    if (total == 0) return mesh;
    const size_t triangles = firstTriangle.back();
    const size_t threads = threadCount > 0           ? size_t(threadCount)
                           : total < k_parallelWeld ? 1
                                                    : UsableThreads();
    const int32_t planes = highestZ - lowestZ;
    const size_t rowsPerPlane = size_t(dims.y) + 2;
    // Parts of whole key planes, several a thread so that uneven ones even out.
    const size_t parts = std::min(size_t(planes), threads == 1 ? size_t(1) : threads * 4);
    auto partStart = [&](size_t p) { return lowestZ + int32_t(int64_t(planes) * int64_t(p) / int64_t(parts)); };

    struct Part {
        std::vector<uint32_t> rowFirst;  // runs of row r: rowFirst[r] .. rowFirst[r+1]-1
        std::vector<Run> runs;
        std::vector<uint32_t> rowVertices;  // distinct vertices of each row
        size_t vertices = 0;
    };
    std::vector<Part> part(parts);
    std::vector<UnsetVector<uint32_t>> global(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b)
        if (welded[b]) global[b].resize(blocks[b].VertexCount());

    ParallelFor(parts, threads, [&](size_t p) {
        Part& part_ = part[p];
        const int32_t z0 = partStart(p), z1 = partStart(p + 1);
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
                            part_.runs[part_.rowFirst[rowBase + size_t(y)]++] = {uint32_t(b), starts[y], starts[y + 1]};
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
            if (count > 1)
                std::sort(runs, runs + count, [&](const Run& a, const Run& b) {
                    const uint32_t ca = blocks[a.block].codes[a.begin], cb = blocks[b.block].codes[b.begin];
                    return ca != cb ? ca < cb : a.block < b.block;
                });
            uint32_t distinct = 0;
            WalkRow(runs, count, blocks, [&](uint32_t, uint32_t, bool first) { distinct += first; });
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
    ParallelFor(parts, threads, [&](size_t p) {
        const Part& part_ = part[p];
        const int32_t z0 = partStart(p);
        uint32_t next = uint32_t(partFirst[p]);
        glm::vec4* out = mesh->vertices.data();
        for (size_t r = 0; r < part_.rowVertices.size(); ++r) {
            const size_t count = part_.rowFirst[r + 1] - part_.rowFirst[r];
            if (count == 0) continue;
            // The row's key-grid y and z, less the half voxel from a lower end to the midpoint.
            const float y = float(r % rowsPerPlane) - 0.5f, z = float(int64_t(z0) + int64_t(r / rowsPerPlane)) - 0.5f;
            WalkRow(part_.runs.data() + part_.rowFirst[r], count, blocks, [&](uint32_t b, uint32_t v, bool first) {
                if (first) {
                    const uint32_t code = blocks[b].codes[v];
                    glm::vec4 p(float(code / 3) - 0.5f, y, z, 0.0f);
                    p[int(code % 3)] += 0.5f;
                    out[next] = p;
                    ++next;
                }
                global[b][v] = next - 1;
            });
        }
    });
    mesh->vertexCount = vertices;

    mesh->indices.resize(triangles * 3);
    ParallelFor(blocks.size(), threads, [&](size_t b) {
        if (!welded[b]) return;
        uint32_t* to = mesh->indices.data() + firstTriangle[b] * 3;
        const uint32_t* ids = global[b].data();
        for (const BlockTriangle& t : blocks[b].triangles) {
            to[0] = ids[t.a];
            to[1] = ids[t.b];
            to[2] = ids[t.c];
            to += 3;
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
