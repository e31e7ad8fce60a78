// The accumulator of block results and their merge into one welded mesh per slot.
#include <algorithm>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/meshsimplifier.h"
#include "kzframework/kzassert.h"

namespace MarchingCubes {

// Discards earlier results and fixes which slots Append accepts. A count of zero or less still
// gives one slot, and a count above k_labelSlots is cut to it.
void MeshBlockResults::Reset(int slotCount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t slots = size_t(std::clamp(slotCount, 1, k_labelSlots));
    m_blocks.assign(slots, {});
    m_counts.assign(slots, 0);
}

// The lock lets several threads deliver blocks. Within a slot the blocks stay in order of arrival,
// and Weld uses that order to choose between vertices with equal keys. A result for an unknown
// slot is dropped and reported by false.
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

// An unknown slot yields a shared empty list, so the returned reference is valid for any argument.
// Reset replaces what a reference obtained earlier shows.
const std::vector<BlockResult>& MeshBlockResults::GetBlocks(int slot) const {
    static const std::vector<BlockResult> k_empty;
    return slot < 0 || size_t(slot) >= m_blocks.size() ? k_empty : m_blocks[size_t(slot)];
}

// Also true when there are no slots at all.
bool MeshBlockResults::IsEmpty() const {
    return std::all_of(m_counts.begin(), m_counts.end(), [](int32_t count) { return count < 1; });
}

namespace {

// One vertex of one block: block and local lead back to its position, and to its place in the
// renumbering table, after sorting has mixed the blocks.
struct KeyedVertex {
    int64_t key;
    uint32_t block, local;
};

// Least-significant-digit radix sort on the keys, 11 bits a pass over the bits the largest key
// uses; stable, so equal keys stay in block order.
void SortByKey(std::vector<KeyedVertex>& entries) {
    // Keys are expected to be zero or greater, as neither this maximum nor the digits below order
    // negative ones. With a largest key of 5000 there are two passes, since 5000 >> 11 is 2 and
    // 5000 >> 22 is 0.
    int64_t largest = 0;
    for (const KeyedVertex& e : entries) largest = std::max(largest, e.key);
    constexpr int k_digitBits = 11;
    constexpr size_t k_digits = size_t(1) << k_digitBits;
    std::vector<KeyedVertex> scratch(entries.size());
    for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += k_digitBits) {
        // Counts go one place up, so that after the running sum starts[d] is the number of entries
        // with a smaller digit, which is where digit d begins.
        std::vector<size_t> starts(k_digits + 1, 0);
        for (const KeyedVertex& e : entries) ++starts[size_t((e.key >> shift) & int64_t(k_digits - 1)) + 1];
        for (size_t d = 0; d < k_digits; ++d) starts[d + 1] += starts[d];
        // Reading forwards and advancing the start after each write keeps equal digits in their
        // earlier order; later passes need this to preserve the work of the earlier ones.
        for (const KeyedVertex& e : entries) scratch[starts[size_t((e.key >> shift) & int64_t(k_digits - 1))]++] = e;
        entries.swap(scratch);
    }
}

// Steps shared by both merges: the blocks' vertices numbered in ascending key order (equal keys
// of neighbouring blocks are one vertex) and their triangles over those numbers.
std::shared_ptr<MeshData> Weld(const MeshBlockResults& results, uint16_t label) {
    auto mesh = std::make_shared<MeshData>();
    // Label 1 is slot 0. Label 0 becomes slot -1, which counts as having no blocks and gives an
    // empty mesh.
    const int slot = int(label) - 1;
    if (results.GetCount(slot) < 1) return mesh;
    const std::vector<BlockResult>& blocks = results.GetBlocks(slot);

    // Every block's vertices in one list sorted by key (equal keys in block order), then
    // numbered with equal keys sharing a number.
    size_t total = 0, triangles = 0;
    for (const BlockResult& block : blocks) {
        total += block.keys.size();
        triangles += block.triangles.size();
    }
    std::vector<KeyedVertex> sorted;
    sorted.reserve(total);
    for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t i = 0; i < blocks[b].keys.size(); ++i) sorted.push_back({blocks[b].keys[i], uint32_t(b), uint32_t(i)});
    SortByKey(sorted);
    // global[b][i] is the merged number of vertex i of block b.
    std::vector<std::vector<int64_t>> global(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) global[b].resize(blocks[b].keys.size());
    mesh->vertices.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        const KeyedVertex& v = sorted[i];
        // The first entry of a run of equal keys supplies the position. With keys {5, 9} in block
        // 0 and {9, 12} in block 1, the numbers are {0, 1} and {1, 2}, so both blocks use vertex
        // 1.
        if (i == 0 || v.key != sorted[i - 1].key)
            mesh->vertices.emplace_back(blocks[v.block].vertices[v.local].position, 0.0f);
        global[v.block][v.local] = int64_t(mesh->vertices.size()) - 1;
    }
    mesh->vertexCount = mesh->vertices.size();

    mesh->indices.reserve(triangles * 3);
    for (size_t b = 0; b < blocks.size(); ++b)
        for (const BlockTriangle& t : blocks[b].triangles)
            mesh->indices.insert(mesh->indices.end(), {global[b][t.a], global[b][t.b], global[b][t.c]});
    mesh->triangleCount = triangles;
    return mesh;
}

// Finds the root, an entry that is its own parent. Each step points an entry at its grandparent,
// which shortens the path for later calls.
int64_t Find(std::vector<int64_t>& parent, int64_t i) {
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

}  // namespace

// Groups vertices joined by triangles with a union-find over the vertex numbers, so it must run
// after the last renumbering. triangleComponents names the root vertex for small components too,
// whereas componentRoots leaves those out.
void FindComponents(MeshData& mesh) {
    const size_t n = size_t(mesh.vertexCount);
    std::vector<int64_t> parent(n), size(n, 1);
    for (size_t i = 0; i < n; ++i) parent[i] = int64_t(i);
    auto join = [&](int64_t p, int64_t q) {
        const int64_t rp = Find(parent, p), rq = Find(parent, q);
        // Without this return a set joined to itself would have its size counted twice. Sizes are
        // correct at roots only.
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
        // The joins above put all three corners under one root, so the first corner is enough.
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
        // Both counts must exceed the limit. A vertex without triangles has a triangle count of 0
        // and never forms a component.
        if (uint64_t(size[i]) > k_smallComponent && triangleCounts[i] > k_smallComponent) {
            mesh.componentRoots.push_back(i);
            mesh.componentVertexCounts.push_back(uint64_t(size[i]));
            mesh.componentTriangleCounts.push_back(triangleCounts[i]);
            ++mesh.componentCount;
        }
    }
}

std::shared_ptr<MeshData> MergeBlocks(const MeshBlockResults& results, bool withComponents, uint16_t label) {
    std::shared_ptr<MeshData> mesh = Weld(results, label);
    if (withComponents) FindComponents(*mesh);
    return mesh;
}

std::shared_ptr<MeshData> MergeBlocksSimplified(const MeshBlockResults& results, bool withComponents,
                                                uint16_t label) {
    std::shared_ptr<MeshData> mesh = Weld(results, label);
    // The simplifier numbers vertices and triangles with int32_t, so larger meshes skip it. The
    // target is a third of the triangles: 9000 aim at 3000.
    if (mesh->triangleCount > 0 && mesh->vertexCount <= uint64_t(INT32_MAX) && mesh->triangleCount <= uint64_t(INT32_MAX)) {
        if (MeshSimplifier::SimplifyInPlace(mesh->vertices, mesh->indices, int32_t(mesh->triangleCount) / 3, false)) {
            // The counts are stored apart from the vectors, and FindComponents reads the counts,
            // so they must follow the shortened lists. On a refusal they stay as welded.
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
