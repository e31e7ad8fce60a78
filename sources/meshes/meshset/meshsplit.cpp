// Cutting mesh arrays by a plane: every vertex to its side, straddling triangles into a
// quadrilateral (two triangles) on one side and a tip on the other, one cut vertex per cut
// edge and side. Depends on nothing but the arrays, so that it runs anywhere.
#include "meshes/meshset/meshsplit.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace {

// The index width rule of surface meshes (MeshRecords: more than 65534 indices, or an index
// of 65535 or more, are 32-bit).
constexpr size_t k_maxNarrowIndexCount = 65534;
constexpr size_t k_firstWideIndex = 65535;

struct Side {
    MeshSplit::MeshPart& part;
    std::vector<uint32_t> indices;
    uint32_t count = 0;
};

void Finish(Side& side) {
    MeshSplit::MeshPart& part = side.part;
    if (MeshSplit::FitsNarrowIndices(side.indices.size(), side.count))
        part.indices16.assign(side.indices.begin(), side.indices.end());
    else
        part.indices32 = std::move(side.indices);
}

template <typename Index>
void CutTriangles(const Index* indices, size_t indexCount, const float* source, size_t f, const SplitPlane& plane,
                  const std::vector<uint8_t>& sides, const std::vector<uint32_t>& partIndex, Side* parts[2]) {
    // Edge (smaller, larger source index) -> the cut vertex's index in the negative and the
    // positive part. An edge is cut once, by whichever triangle reaches it first.
    std::unordered_map<uint64_t, std::array<uint32_t, 2>> cuts;
    cuts.reserve(1024);
    auto cut = [&](uint32_t q, uint32_t l, int qSide) -> std::array<uint32_t, 2> {
        const uint64_t key = (uint64_t(std::min(q, l)) << 32) | std::max(q, l);
        auto [it, added] = cuts.try_emplace(key);
        if (!added) return it->second;
        const float* a = source + size_t(q) * f;
        const float* c = source + size_t(l) * f;
        const glm::vec3 A(a[0], a[1], a[2]), C(c[0], c[1], c[2]);
        float t = glm::dot(plane.point - A, plane.normal) / glm::dot(C - A, plane.normal);
        // a and c lie on different sides, so t is in [0, 1] but for rounding near the plane.
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        const glm::vec3 x = A + t * (C - A);
        for (const int side : {qSide, 1 - qSide}) {
            Side& part = *parts[side];
            it->second[size_t(side)] = part.count++;
            std::vector<float>& out = part.part.vertices;
            const size_t at = out.size();
            out.resize(at + f);
            out[at] = x.x;
            out[at + 1] = x.y;
            out[at + 2] = x.z;
            // Float 3 (the packed normal) is carried from the two-vertex side, the rest blended.
            out[at + 3] = a[3];
            for (size_t i = 4; i < f; ++i) out[at + i] = a[i] + t * (c[i] - a[i]);
        }
        return it->second;
    };
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        std::array<uint32_t, 3> tri{uint32_t(indices[i]), uint32_t(indices[i + 1]), uint32_t(indices[i + 2])};
        const std::array<bool, 3> positive{sides[tri[0]] != 0, sides[tri[1]] != 0, sides[tri[2]] != 0};
        if (positive[0] == positive[1] && positive[1] == positive[2]) {
            std::vector<uint32_t>& out = parts[positive[0] ? 1 : 0]->indices;
            out.insert(out.end(), {partIndex[tri[0]], partIndex[tri[1]], partIndex[tri[2]]});
            continue;
        }
        const int l = MeshSplit::OrientTriangle(positive, tri) ? 1 : 0;
        const int q = 1 - l;
        const uint32_t a = tri[0], b = tri[1], c = tri[2];
        const std::array<uint32_t, 2> ac = cut(a, c, q);
        std::vector<uint32_t>& qOut = parts[q]->indices;
        qOut.insert(qOut.end(), {partIndex[a], partIndex[b], ac[size_t(q)]});
        const std::array<uint32_t, 2> bc = cut(b, c, q);
        qOut.insert(qOut.end(), {ac[size_t(q)], partIndex[b], bc[size_t(q)]});
        std::vector<uint32_t>& lOut = parts[l]->indices;
        lOut.insert(lOut.end(), {ac[size_t(l)], bc[size_t(l)], partIndex[c]});
    }
}

}  // namespace

namespace MeshSplit {

float SideValue(const SplitPlane& plane, const glm::vec3& x) {
    return ((x.x - plane.point.x) * plane.normal.x + (x.y - plane.point.y) * plane.normal.y) +
           (x.z - plane.point.z) * plane.normal.z;
}

bool FitsNarrowIndices(size_t indexCount, size_t vertexCount) {
    return indexCount <= k_maxNarrowIndexCount && vertexCount <= k_firstWideIndex;
}

bool HoldsTogether(const MeshView& mesh) {
    const int32_t f = mesh.floatsPerVertex;
    if (!mesh.complete || f < 4 || f > 7 || mesh.indexCount % 3 != 0) return false;
    // Part indices are 32-bit, and the counts of a surface mesh are 32-bit signed.
    if (mesh.vertexCount >= size_t(INT32_MAX) / size_t(f) || mesh.indexCount > size_t(INT32_MAX)) return false;
    if (mesh.floatCount < mesh.vertexCount * size_t(f) || (mesh.vertexCount && !mesh.vertices)) return false;
    if (mesh.indexCount == 0) return true;
    uint32_t largest = 0;
    if (mesh.indices32)
        largest = *std::max_element(mesh.indices32, mesh.indices32 + mesh.indexCount);
    else if (mesh.indices16)
        largest = *std::max_element(mesh.indices16, mesh.indices16 + mesh.indexCount);
    else
        return false;
    return size_t(largest) < mesh.vertexCount;
}

bool OrientTriangle(const std::array<bool, 3>& positive, std::array<uint32_t, 3>& triangle) {
    // The lone vertex is the one whose side differs from both others.
    int lone = 2;
    if (positive[0] != positive[1] && positive[0] != positive[2])
        lone = 0;
    else if (positive[1] != positive[0] && positive[1] != positive[2])
        lone = 1;
    std::rotate(triangle.begin(), triangle.begin() + (lone + 1) % 3, triangle.end());
    return positive[size_t(lone)];
}

bool Split(const MeshView& source, const SplitPlane& plane, MeshPart& positive, MeshPart& negative) {
    positive = MeshPart();
    negative = MeshPart();
    const glm::vec3 n = plane.normal, p = plane.point;
    if (!HoldsTogether(source) || !std::isfinite(n.x + n.y + n.z) || !std::isfinite(p.x + p.y + p.z) ||
        n == glm::vec3(0.0f))
        return false;
    const size_t f = size_t(source.floatsPerVertex);
    positive.floatsPerVertex = negative.floatsPerVertex = source.floatsPerVertex;
    Side negativeSide{negative, {}, 0}, positiveSide{positive, {}, 0};
    Side* parts[2] = {&negativeSide, &positiveSide};
    std::vector<uint8_t> sides(source.vertexCount);
    std::vector<uint32_t> partIndex(source.vertexCount);
    for (Side* side : parts) side->part.vertices.reserve(source.vertexCount * f / 2 + 16);
    for (size_t k = 0; k < source.vertexCount; ++k) {
        const float* v = source.vertices + k * f;
        const glm::vec3 x(v[0], v[1], v[2]);
        const int s = SideValue(plane, x) > 0.0f ? 1 : 0;
        Side& side = *parts[s];
        sides[k] = uint8_t(s);
        partIndex[k] = side.count++;
        side.part.vertices.insert(side.part.vertices.end(), v, v + f);
        side.part.boxMin = glm::min(side.part.boxMin, x);
        side.part.boxMax = glm::max(side.part.boxMax, x);
    }
    for (Side* side : parts) side->indices.reserve(source.indexCount / 2 + 16);
    if (source.indices32)
        CutTriangles(source.indices32, source.indexCount, source.vertices, f, plane, sides, partIndex, parts);
    else if (source.indices16)
        CutTriangles(source.indices16, source.indexCount, source.vertices, f, plane, sides, partIndex, parts);
    Finish(positiveSide);
    Finish(negativeSide);
    return true;
}

}  // namespace MeshSplit
