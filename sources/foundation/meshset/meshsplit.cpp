/*
 * Cuts a triangle mesh along a plane into two meshes that share no vertices, and holds the mesh
 * checks and index-width rule that merging uses too. SplitMesh validates the source, places each
 * source vertex in one of two Parts, lets CutTriangles distribute or divide the triangles, and has
 * Store move the Parts into the results. Part 0 is the negative side and part 1 the positive one
 * throughout. All vertices must be placed before the first triangle is handled, because cutting
 * looks up their sides and new indices and appends its own vertices behind them.
 */
#include "foundation/meshset/meshsplit.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "foundation/meshset/meshrecords.h"
#include "foundation/meshset/surfacemesh.h"

namespace {

// One side's growing part: its vertex array, its triangles and the box of the source
// vertices that fell on it (cut vertices are not counted, as the box of a loaded part is).
struct Part {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    // Vertices stored so far, and so the index the next one gets; it must grow in step with
    // `vertices`.
    uint32_t count = 0;
    // Starts inverted, so the first vertex sets both corners; a part that receives no source
    // vertex keeps these values.
    glm::vec3 boxMin{1.0e12f};
    glm::vec3 boxMax{-1.0e24f};
};

// Empties the part by moving its arrays out, so each part can be stored once. The narrowing copy
// is lossless only because the width check comes first.
void Store(Part& part, SurfaceMesh& mesh, int32_t floatsPerVertex) {
    if (MeshSplit::FitsNarrowIndices(part.indices.size(), part.count))
        mesh.SetIndices16(std::vector<uint16_t>(part.indices.begin(), part.indices.end()));
    else
        mesh.SetIndices32(std::move(part.indices));
    mesh.SetVertices(std::move(part.vertices), floatsPerVertex);
    mesh.SetBoundingBox(part.boxMin, part.boxMax);
}

template <typename Index>
void CutTriangles(const Index* indices, size_t indexCount, const float* source, size_t f, const SplitPlane& plane,
                  const std::vector<uint8_t>& sides, const std::vector<uint32_t>& partIndex, Part parts[2]) {
    // Edge (smaller, larger source index) -> the cut vertex's index in the negative and the
    // positive part. An edge is cut once whichever triangle reaches it first.
    std::unordered_map<uint64_t, std::array<uint32_t, 2>> cuts;
    auto cut = [&](uint32_t q, uint32_t l, int qSide) -> const std::array<uint32_t, 2>& {
        // Ordering the ends gives neighbouring triangles the same key: edges 7-3 and 3-7 both
        // become (3 << 32) | 7, so they share the cut vertex and no crack opens between them.
        const uint64_t key = (uint64_t(std::min(q, l)) << 32) | std::max(q, l);
        auto [it, added] = cuts.try_emplace(key);
        if (!added) return it->second;
        const float* a = source + size_t(q) * f;
        const float* c = source + size_t(l) * f;
        const glm::vec3 A(a[0], a[1], a[2]), C(c[0], c[1], c[2]);
        // With the plane z = 0, A at z = 1 and C at z = -3, t is -1 / -4 = 0.25 and the cut lands
        // at z = 1 + 0.25 * -4 = 0. The normal's length cancels out. The negated test below also
        // turns a NaN into 0.
        float t = glm::dot(plane.point - A, plane.normal) / glm::dot(C - A, plane.normal);
        // a and c lie on different sides, so t is in [0, 1] but for rounding at a vertex
        // that lies (almost) on the plane.
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        // The cut point is added to both parts, since each has its own vertex array and numbering.
        for (const int side : {qSide, 1 - qSide}) {
            Part& part = parts[side];
            it->second[size_t(side)] = part.count++;
            const size_t at = part.vertices.size();
            part.vertices.resize(at + f);
            float* out = part.vertices.data() + at;
            const glm::vec3 x = A + t * (C - A);
            out[0] = x.x;
            out[1] = x.y;
            out[2] = x.z;
            // Copied whole from the q end, not blended like the floats after it. As the cut is
            // cached, the value comes from whichever triangle reached the edge first.
            out[3] = a[3];
            for (size_t i = 4; i < f; ++i) out[i] = a[i] + t * (c[i] - a[i]);
        }
        return it->second;
    };
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        std::array<uint32_t, 3> tri{uint32_t(indices[i]), uint32_t(indices[i + 1]), uint32_t(indices[i + 2])};
        const std::array<bool, 3> positive{sides[tri[0]] != 0, sides[tri[1]] != 0, sides[tri[2]] != 0};
        if (positive[0] == positive[1] && positive[1] == positive[2]) {
            std::vector<uint32_t>& out = parts[positive[0] ? 1 : 0].indices;
            out.insert(out.end(), {partIndex[tri[0]], partIndex[tri[1]], partIndex[tri[2]]});
            continue;
        }
        // From here `l` is the part of the lone vertex, now last in `tri`, and `q` the part of the
        // other two. `positive` still has the old order and must not be matched with `tri` any
        // more.
        const int l = MeshSplit::OrientTriangle(positive, tri) ? 1 : 0;
        const int q = 1 - l;
        const uint32_t a = tri[0], b = tri[1], c = tri[2];
        // Copies: the second cut may grow the map.
        const std::array<uint32_t, 2> ac = cut(a, c, q);
        // The pair's side keeps a quad, stored as (a, b, ac) and (ac, b, bc); the lone side gets
        // (ac, bc, c). All three follow the source triangle's winding, so facing is preserved.
        parts[q].indices.insert(parts[q].indices.end(), {partIndex[a], partIndex[b], ac[size_t(q)]});
        const std::array<uint32_t, 2> bc = cut(b, c, q);
        parts[q].indices.insert(parts[q].indices.end(), {ac[size_t(q)], partIndex[b], bc[size_t(q)]});
        parts[l].indices.insert(parts[l].indices.end(), {ac[size_t(l)], bc[size_t(l)], partIndex[c]});
    }
}

}  // namespace

namespace MeshSplit {

// Signed distance from the plane times the normal's length; SplitMesh uses only its sign.
float SideValue(const SplitPlane& plane, const glm::vec3& x) {
    return ((x.x - plane.point.x) * plane.normal.x + (x.y - plane.point.y) * plane.normal.y) +
           (x.z - plane.point.z) * plane.normal.z;
}

// Establishes what cutting and merging rely on when they index raw arrays: whole triangles, 4 to 7
// floats per vertex, arrays at least as long as the counts, and every used index below the vertex
// count. A mesh with no triangles passes.
bool HoldsTogether(const SurfaceMesh& mesh) {
    const int32_t f = mesh.GetFloatsPerVertex();
    const int64_t vertexCount = mesh.GetVertexCount(), indexCount = mesh.GetIndexCount();
    if (f < 4 || f > 7 || vertexCount < 0 || indexCount < 0 || indexCount % 3 != 0) return false;
    if (mesh.GetVertices().size() < size_t(vertexCount) * size_t(f)) return false;
    const auto& wide = mesh.GetIndices32();
    const auto& narrow = mesh.GetIndices16();
    const bool isWide = !wide.empty();
    if ((isWide ? wide.size() : narrow.size()) < size_t(indexCount)) return false;
    // Part indices are 32-bit: a mesh beyond that cannot be cut or joined.
    if (vertexCount >= int64_t(UINT32_MAX)) return false;
    const uint32_t largest = isWide ? (indexCount ? *std::max_element(wide.begin(), wide.begin() + indexCount) : 0)
                                    : (indexCount ? *std::max_element(narrow.begin(), narrow.begin() + indexCount) : 0);
    return indexCount == 0 || int64_t(largest) < vertexCount;
}

// Both totals must fit, so a mesh with few vertices but very many indices is still stored wide.
bool FitsNarrowIndices(size_t indexCount, size_t vertexCount) {
    return indexCount <= MeshRecords::k_maxNarrowIndexCount && vertexCount <= MeshRecords::k_firstWideIndex;
}

bool OrientTriangle(const std::array<bool, 3>& positive, std::array<uint32_t, 3>& triangle) {
    // The lone vertex is the one whose side differs from both others.
    int lone = 2;
    if (positive[0] != positive[1] && positive[0] != positive[2])
        lone = 0;
    else if (positive[1] != positive[0] && positive[1] != positive[2])
        lone = 1;
    // Rotating keeps the cyclic order and thus the winding: with vertex 1 alone, (a, b, c) starts
    // at position 2 and becomes (c, a, b). With three equal sides nothing moves.
    std::rotate(triangle.begin(), triangle.begin() + (lone + 1) % 3, triangle.end());
    return positive[size_t(lone)];
}

// Any finite, nonzero normal works; it need not be unit length. An unusable plane or source gives
// two empty meshes and false.
bool SplitMesh(const SurfaceMesh& source, const SplitPlane& plane, SurfaceMesh& positive, SurfaceMesh& negative) {
    const int32_t f = source.GetFloatsPerVertex();
    Part parts[2];
    const glm::vec3 n = plane.normal;
    const bool usable = HoldsTogether(source) && std::isfinite(n.x + n.y + n.z) &&
                        std::isfinite(plane.point.x + plane.point.y + plane.point.z) && n != glm::vec3(0.0f);
    if (!usable) {
        // The source's float count may be the very thing that failed the check, so it is clamped
        // to a valid layout for the empty results.
        Store(parts[1], positive, std::clamp(f, 4, 7));
        Store(parts[0], negative, std::clamp(f, 4, 7));
        return false;
    }
    const size_t vertexCount = size_t(source.GetVertexCount());
    const float* vertices = source.GetVertices().data();
    std::vector<uint8_t> sides(vertexCount);
    std::vector<uint32_t> partIndex(vertexCount);
    for (Part& part : parts) part.vertices.reserve(vertexCount * size_t(f) / 2 + 16);
    for (size_t k = 0; k < vertexCount; ++k) {
        const float* v = vertices + k * size_t(f);
        const glm::vec3 x(v[0], v[1], v[2]);
        // A vertex exactly on the plane counts as negative, so each vertex belongs to one part
        // only.
        const int side = SideValue(plane, x) > 0.0f ? 1 : 0;
        Part& part = parts[side];
        sides[k] = uint8_t(side);
        partIndex[k] = part.count++;
        part.vertices.insert(part.vertices.end(), v, v + f);
        part.boxMin = glm::min(part.boxMin, x);
        part.boxMax = glm::max(part.boxMax, x);
    }
    const size_t indexCount = size_t(source.GetIndexCount());
    for (Part& part : parts) part.indices.reserve(indexCount / 2 + 16);
    if (!source.GetIndices32().empty())
        CutTriangles(source.GetIndices32().data(), indexCount, vertices, size_t(f), plane, sides, partIndex, parts);
    else
        CutTriangles(source.GetIndices16().data(), indexCount, vertices, size_t(f), plane, sides, partIndex, parts);
    Store(parts[1], positive, f);
    Store(parts[0], negative, f);
    return true;
}

}  // namespace MeshSplit
