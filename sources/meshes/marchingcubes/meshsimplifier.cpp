/*
 * Shrinks triangle meshes by handing positions and indices to meshopt_simplify, then renumbering
 * the surviving vertices without gaps. The mesh sits either in the added vertex and triangle
 * arrays or in the flat arrays filled by Load, and m_loaded says which; adding to a loaded mesh
 * first moves it into the added arrays. Simplify and SimplifyInPlace both go through
 * CollapseTowards, which validates, collapses and removes folded pairs, and then NumberUsed, which
 * assigns the new indices. RebuildUses, CollapseError and Compact work on the added arrays only,
 * and RebuildUses(0) has to run before CollapseError has quadrics to read.
 */
#include "meshes/marchingcubes/meshsimplifier.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include <glm/geometric.hpp>
#include <meshoptimizer.h>

#include "kzframework/kzassert.h"

namespace MarchingCubes {

namespace {

using Quadric = double[10];

// meshoptimizer measures its error as a share of the mesh's extent: 1 bounds nothing.
constexpr float k_errorBound = 1.0f;

// Evaluates p^T Q p with p = (x, y, z, 1); off-diagonal elements are stored once, hence the
// factors of 2. For the plane z = 1, q[7] = 1, q[8] = -1 and q[9] = 1, so a point at z = 3 gives 9
// - 6 + 1 = 4, its squared distance from the plane.
double QuadricError(const Quadric& q, const glm::vec3& p) {
    const double x = p.x, y = p.y, z = p.z;
    return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z +
           2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
}

// Determinant of the 3x3 matrix whose entries are the quadric elements named by the indices.
double Det(const Quadric& q, int a11, int a12, int a13, int a21, int a22, int a23, int a31, int a32, int a33) {
    return q[a11] * q[a22] * q[a33] + q[a13] * q[a21] * q[a32] + q[a12] * q[a23] * q[a31] - q[a13] * q[a22] * q[a31] -
           q[a11] * q[a23] * q[a32] - q[a12] * q[a21] * q[a33];
}

// A direction of unit length, or zero for a zero vector (never NaN).
glm::vec3 SafeNormalize(const glm::vec3& v) {
    // A length that overflows to infinity also yields the zero vector, as does a NaN length,
    // because both comparisons must hold before the division.
    const float length = glm::length(v);
    return length > 0.0f && std::isfinite(length) ? v / length : glm::vec3(0.0f);
}

}  // namespace

void MeshSimplifier::Reserve(size_t vertices, size_t triangles) {
    m_vertices.reserve(vertices);
    m_triangles.reserve(triangles);
}

// Moves the mesh from the flat arrays into m_vertices and m_triangles. Load left both of these
// empty, so resize creates default elements and nothing already added is overwritten.
void MeshSimplifier::Unload() {
    // Something is added to a loaded mesh: it joins the added arrays first.
    if (!m_loaded) return;
    m_loaded = false;
    m_vertices.resize(m_loadedPositions.size() / 3);
    for (size_t i = 0; i < m_vertices.size(); ++i)
        m_vertices[i].position =
            glm::vec3(m_loadedPositions[i * 3], m_loadedPositions[i * 3 + 1], m_loadedPositions[i * 3 + 2]);
    m_triangles.resize(m_loadedIndices.size() / 3);
    for (size_t i = 0; i < m_triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = m_loadedIndices[i * 3 + size_t(k)];
            // The refused-index marker becomes -1 here, and Simplify turns negative corners back
            // into UINT32_MAX, so a bad index is still rejected after the move.
            m_triangles[i].v[k] = index == UINT32_MAX ? -1 : int32_t(index);
        }
    m_loadedPositions = {};
    m_loadedIndices = {};
}

void MeshSimplifier::AddVertex(const glm::vec3& position) {
    Unload();
    Vertex v;
    v.position = position;
    m_vertices.push_back(v);
}

void MeshSimplifier::AddTriangle(int32_t a, int32_t b, int32_t c) {
    Unload();
    Triangle t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    m_triangles.push_back(t);
}

// Replaces whatever was held, in either representation. Clearing the added arrays keeps the rule
// that they are empty while m_loaded is set. Bad indices are not reported here but marked, so the
// refusal comes from Simplify.
void MeshSimplifier::Load(const UnsetVector<glm::vec4>& vertices, const UnsetVector<uint32_t>& indices) {
    m_triangles.clear();
    m_vertices.clear();
    m_loadedPositions.resize(vertices.size() * 3);
    for (size_t i = 0; i < vertices.size(); ++i) {
        m_loadedPositions[i * 3] = vertices[i].x;
        m_loadedPositions[i * 3 + 1] = vertices[i].y;
        m_loadedPositions[i * 3 + 2] = vertices[i].z;
    }
    // Indices that do not complete a triangle are dropped: 8 indices become 8 / 3 * 3 = 6.
    m_loadedIndices.resize(indices.size() / 3 * 3);
    for (size_t i = 0; i < m_loadedIndices.size(); ++i)
        m_loadedIndices[i] = indices[i] <= uint32_t(INT32_MAX) ? indices[i] : UINT32_MAX;
    m_loaded = true;
}

// Sums the two vertex quadrics and looks for the point where the sum is smallest. Both indices
// must be valid, and the quadrics must have been accumulated by RebuildUses(0).
std::pair<double, glm::vec3> MeshSimplifier::CollapseError(int32_t i, int32_t j) const {
    const Vertex& vi = m_vertices[size_t(i)];
    const Vertex& vj = m_vertices[size_t(j)];
    Quadric q;
    for (int k = 0; k < 10; ++k) q[k] = vi.q[k] + vj.q[k];
    const bool border = vi.border != 0 && vj.border != 0;
    // These indices pick the upper-left 3x3 block of the symmetric matrix. It is singular when,
    // for example, all the planes around the edge are parallel: with only q[7] nonzero the
    // determinant is 0, there is no single best point, and the candidates below are used.
    const double det = Det(q, 0, 1, 2, 1, 4, 5, 2, 5, 7);
    if (det != 0.0 && !border) {
        // Cramer's rule for the point where the gradient of the error vanishes. A determinant
        // close to zero can push the result past the range of float, so a point that is not finite
        // falls through to the candidates too.
        const glm::vec3 p(float(-1.0 / det * Det(q, 1, 2, 3, 4, 5, 6, 5, 7, 8)),
                          float(1.0 / det * Det(q, 0, 2, 3, 1, 5, 6, 2, 7, 8)),
                          float(-1.0 / det * Det(q, 0, 1, 3, 1, 4, 6, 2, 5, 8)));
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) return {QuadricError(q, p), p};
    }
    const glm::vec3 p1 = vi.position, p2 = vj.position, p3 = (p1 + p2) * 0.5f;
    const double e1 = QuadricError(q, p1), e2 = QuadricError(q, p2), e3 = QuadricError(q, p3);
    const double error = std::min(e1, std::min(e2, e3));
    // The order of the tests settles ties: the midpoint wins over both ends, and vj's position
    // wins over vi's. On a flat patch, where all three errors are 0, the result is the midpoint.
    glm::vec3 p = p3;
    if (e1 == error) p = p1;
    if (e2 == error) p = p2;
    if (e3 == error) p = p3;
    return {error, p};
}

// Edge k runs from corner k to corner (k + 1) % 3. Only the error is kept, so the join position
// has to be asked for again from CollapseError.
void MeshSimplifier::UpdateErrors(Triangle& t) const {
    for (int k = 0; k < 3; ++k) t.err[k] = CollapseError(t.v[k], t.v[(k + 1) % 3]).first;
    t.err[3] = std::min(t.err[0], std::min(t.err[1], t.err[2]));
}

// Indexes m_vertices by the triangles' corners without a check, so every corner must name an
// existing vertex. Sweep 0 starts the quadrics from zero and can therefore be repeated; later
// sweeps leave quadrics, errors and border flags as they are.
void MeshSimplifier::RebuildUses(int sweep) {
    if (sweep > 0) {
        size_t kept = 0;
        // Kept triangles slide down in order, which changes their numbers; the uses hold triangle
        // numbers and are rebuilt below for that reason.
        for (size_t i = 0; i < m_triangles.size(); ++i)
            if (!m_triangles[i].removed) m_triangles[kept++] = m_triangles[i];
        m_triangles.resize(kept);
    } else {
        for (Vertex& v : m_vertices) std::fill(std::begin(v.q), std::end(v.q), 0.0);
        for (Triangle& t : m_triangles) {
            const glm::vec3 p0 = m_vertices[size_t(t.v[0])].position;
            const glm::vec3 p1 = m_vertices[size_t(t.v[1])].position;
            const glm::vec3 p2 = m_vertices[size_t(t.v[2])].position;
            const glm::vec3 n = SafeNormalize(glm::cross(p1 - p0, p2 - p0));
            t.normal = n;
            // The plane is n.x * x + n.y * y + n.z * z + d = 0 with d = -dot(n, p0). A triangle
            // without area has a zero normal, hence an all-zero plane, and adds nothing to its
            // vertices.
            const double plane[4] = {n.x, n.y, n.z, -double(glm::dot(n, p0))};
            const double add[10] = {plane[0] * plane[0], plane[0] * plane[1], plane[0] * plane[2], plane[0] * plane[3],
                                    plane[1] * plane[1], plane[1] * plane[2], plane[1] * plane[3], plane[2] * plane[2],
                                    plane[2] * plane[3], plane[3] * plane[3]};
            for (int k = 0; k < 3; ++k)
                for (int e = 0; e < 10; ++e) m_vertices[size_t(t.v[k])].q[e] += add[e];
        }
        // A separate pass, since an edge's error sums the quadrics of both ends and these are
        // complete only after every triangle has added its plane.
        for (Triangle& t : m_triangles) UpdateErrors(t);
    }

    // A counting sort of corners by vertex: count, turn counts into start offsets, then fill. With
    // use counts 2, 1, 3 the ranges start at 0, 2 and 3, and m_uses holds 6 entries.
    for (Vertex& v : m_vertices) v.firstUse = v.useCount = 0;
    for (const Triangle& t : m_triangles)
        for (int k = 0; k < 3; ++k) ++m_vertices[size_t(t.v[k])].useCount;
    int32_t start = 0;
    for (Vertex& v : m_vertices) {
        v.firstUse = start;
        start += v.useCount;
        // Reset so that it can serve as the fill position in the next loop, which brings it back
        // to the full count.
        v.useCount = 0;
    }
    m_uses.resize(m_triangles.size() * 3);
    for (size_t i = 0; i < m_triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            Vertex& v = m_vertices[size_t(m_triangles[i].v[k])];
            m_uses[size_t(v.firstUse + v.useCount)] = {int32_t(i), k};
            ++v.useCount;
        }

    if (sweep == 0) {
        // A vertex seen exactly once among the corners of the triangles around another vertex
        // lies on an open edge.
        for (Vertex& v : m_vertices) v.border = 0;
        std::vector<int32_t> ids, counts;
        // Around an interior vertex with four triangles, the centre is counted 4 times and each
        // neighbour twice, so none is marked. If the fan is open, its two end neighbours are
        // counted once. For a lone triangle all three corners end up as border.
        for (const Vertex& v : m_vertices) {
            ids.clear();
            counts.clear();
            for (int32_t u = 0; u < v.useCount; ++u) {
                const Triangle& t = m_triangles[size_t(m_uses[size_t(v.firstUse + u)].triangle)];
                for (int k = 0; k < 3; ++k) {
                    size_t at = 0;
                    while (at < ids.size() && ids[at] != t.v[k]) ++at;
                    if (at == ids.size()) {
                        ids.push_back(t.v[k]);
                        counts.push_back(1);
                    } else {
                        ++counts[at];
                    }
                }
            }
            for (size_t at = 0; at < ids.size(); ++at)
                if (counts[at] == 1) m_vertices[size_t(ids[at])].border = 1;
        }
    }
}

namespace {

// A collapse across a thin neck can leave two triangles on the same three vertices facing each
// other: a fold with no volume, whose edges are then used four times. Both go.
void RemoveFoldedPairs(std::vector<uint32_t>& indices) {
    const size_t count = indices.size() / 3;
    if (count == 0) return;
    // An open-addressing table of triangles by their corners, sorted; each slot keeps the
    // sorted corners beside the triangle, so a probe compares without sorting again.
    struct Slot {
        uint32_t c[3];
        uint32_t triangle = UINT32_MAX;
    };
    // A power of two lets a mask replace the modulo, and at least twice as many slots as triangles
    // guarantees an empty slot to end each probe. For 100 triangles the table grows to 256.
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    std::vector<Slot> table(slots);
    // Whether triangle b is triangle a with its winding reversed.
    auto reversed = [&indices](size_t a, size_t b) {
        const uint32_t* x = &indices[a * 3];
        const uint32_t* y = &indices[b * 3];
        // Tries each rotation of b read backwards. For a = (0, 1, 2) and b = (2, 1, 0), r = 2
        // matches: y[2] = 0, y[1] = 1, y[0] = 2.
        for (int r = 0; r < 3; ++r)
            if (x[0] == y[r] && x[1] == y[(r + 2) % 3] && x[2] == y[(r + 1) % 3]) return true;
        return false;
    };
    std::vector<char> removed(count, 0);
    bool any = false;
    for (size_t t = 0; t < count; ++t) {
        uint32_t c[3] = {indices[t * 3], indices[t * 3 + 1], indices[t * 3 + 2]};
        if (c[0] > c[1]) std::swap(c[0], c[1]);
        if (c[1] > c[2]) std::swap(c[1], c[2]);
        if (c[0] > c[1]) std::swap(c[0], c[1]);
        uint64_t h = (uint64_t(c[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(c[1]) * 0xC2B2AE3D27D4EB4Full) ^
                     (uint64_t(c[2]) * 0x165667B19E3779F9ull);
        // The slot comes from the low bits, so the high bits of the products are folded down into
        // them.
        h ^= h >> 29;
        bool paired = false;
        size_t slot = size_t(h) & (slots - 1);
        for (; table[slot].triangle != UINT32_MAX; slot = (slot + 1) & (slots - 1)) {
            const Slot& other = table[slot];
            // A removed triangle keeps its slot, because emptying it would cut the probe chain for
            // entries placed behind it.
            if (other.c[0] != c[0] || other.c[1] != c[1] || other.c[2] != c[2] || removed[other.triangle]) continue;
            if (reversed(t, other.triangle)) {
                removed[t] = removed[other.triangle] = any = paired = true;
                break;
            }
        }
        // Without a partner the loop ended on an empty slot, which this triangle takes; a paired
        // one is never stored.
        if (!paired) table[slot] = {{c[0], c[1], c[2]}, uint32_t(t)};
    }
    if (!any) return;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (removed[i]) continue;
        std::copy(indices.begin() + std::ptrdiff_t(i * 3), indices.begin() + std::ptrdiff_t(i * 3 + 3),
                  indices.begin() + std::ptrdiff_t(kept * 3));
        ++kept;
    }
    indices.resize(kept * 3);
}

// The checks and collapses every entry shares: positions `stride` bytes apart, indices
// replaced by the kept triangles. False (logged, indices as they were) for an index past the
// vertices, a position that is not finite or too many triangles.
bool CollapseTowards(std::vector<uint32_t>& indices, const float* positions, size_t vertexCount, size_t stride,
                     int32_t targetCount, bool verbose) {
    const size_t floats = stride / sizeof(float);
    // Runs before the early return for small meshes, so on success the callers can index by vertex
    // without checking again. It also rejects any triangle when there are no vertices, so the null
    // positions pointer is never read.
    for (const uint32_t index : indices)
        if (size_t(index) >= vertexCount) {
            Print(LogWarning, "Simplify: a triangle names vertex %d of %zu", int32_t(index), vertexCount);
            return false;
        }
    for (size_t i = 0; i < vertexCount; ++i) {
        const float* p = positions + i * floats;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            Print(LogWarning, "Simplify: a vertex position is not finite");
            return false;
        }
    }
    const size_t count = indices.size() / 3;
    // Keeps the number of corners, and with it the number of distinct used vertices, within
    // int32_t, which NumberUsed relies on.
    if (count > size_t(INT32_MAX) / 3) {
        Print(LogWarning, "Simplify: %zu triangles are too many", count);
        return false;
    }
    if (targetCount < 0) targetCount = 0;
    // A mesh already at or below the target passes through unchanged, folded pairs included.
    if (count <= size_t(targetCount)) return true;
    if (verbose) std::printf("simplifying: %zu triangles towards %d\n", count, targetCount);
    // The collapses run cheapest first until the target is met; the error bound (a share of
    // the mesh's extent) is set so high that only the target stops them.
    std::vector<uint32_t> kept(indices.size());
    float error = 0.0f;
    // The output needs room for the full input index count, as nothing may collapse. The return
    // value is the number of indices written, so resize trims the unused tail.
    kept.resize(meshopt_simplify(kept.data(), indices.data(), indices.size(), positions, vertexCount, stride,
                                 size_t(targetCount) * 3, k_errorBound, 0, &error));
    RemoveFoldedPairs(kept);
    indices.swap(kept);
    if (verbose)
        std::printf("simplified: %zu triangles, error %g of the mesh's extent\n", indices.size() / 3, double(error));
    return true;
}

// New numbers of the vertices the triangles use, in vertex order (-1: unused), and their count.
int32_t NumberUsed(const std::vector<uint32_t>& indices, size_t vertexCount, std::vector<int32_t>& number) {
    number.assign(vertexCount, -1);
    for (const uint32_t index : indices) number[index] = 0;
    int32_t next = 0;
    for (int32_t& n : number)
        if (n == 0) n = next++;
    return next;
}

}  // namespace

bool MeshSimplifier::Simplify(int32_t targetCount, double /*aggressiveness*/, bool verbose) {
    // Stride is counted in whole floats and meshoptimizer accepts at most 256 bytes, so a new
    // Vertex field must keep position first and the size within this limit.
    static_assert(offsetof(Vertex, position) == 0 && sizeof(Vertex) % sizeof(float) == 0 && sizeof(Vertex) <= 256,
                  "meshoptimizer reads the positions in place");
    // The mesh as meshoptimizer takes it: the loaded arrays, or the added triangles' indices
    // over the vertices' positions in place.
    std::vector<uint32_t> indices;
    const float* positions = nullptr;
    size_t stride = 0, vertexCount = 0;
    if (m_loaded) {
        // Swapped out rather than copied; the refusal path below has to swap them back.
        indices.swap(m_loadedIndices);
        positions = m_loadedPositions.data();
        stride = 3 * sizeof(float);
        vertexCount = m_loadedPositions.size() / 3;
    } else {
        indices.resize(m_triangles.size() * 3);
        for (size_t i = 0; i < m_triangles.size(); ++i)
            for (int k = 0; k < 3; ++k)
                indices[i * 3 + size_t(k)] = m_triangles[i].v[k] < 0 ? UINT32_MAX : uint32_t(m_triangles[i].v[k]);
        positions = m_vertices.empty() ? nullptr : &m_vertices[0].position.x;
        stride = sizeof(Vertex);
        vertexCount = m_vertices.size();
    }
    if (!CollapseTowards(indices, positions, vertexCount, stride, targetCount, verbose)) {
        // Refused input leaves everything as it was.
        if (m_loaded) m_loadedIndices.swap(indices);
        return false;
    }

    // The kept triangles over the vertices they use, renumbered in vertex order.
    std::vector<int32_t> number;
    std::vector<Vertex> vertices(size_t(NumberUsed(indices, vertexCount, number)));
    for (size_t i = 0; i < vertexCount; ++i) {
        if (number[i] < 0) continue;
        if (m_loaded)
            vertices[size_t(number[i])].position =
                glm::vec3(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]);
        else
            vertices[size_t(number[i])] = m_vertices[i];
    }
    // Starts from fresh records: errors, normals and flags are back at their defaults even if no
    // triangle collapsed. m_uses is not updated either, so RebuildUses(0) must come before any of
    // these are read.
    m_triangles.assign(indices.size() / 3, Triangle());
    for (size_t i = 0; i < m_triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) m_triangles[i].v[k] = number[indices[i * 3 + size_t(k)]];
    m_vertices.swap(vertices);
    // The loaded arrays may be emptied only now, since positions points into them during the copy
    // above.
    m_loaded = false;
    m_loadedPositions = {};
    m_loadedIndices = {};
    return true;
}

bool MeshSimplifier::SimplifyInPlace(UnsetVector<glm::vec4>& vertices, UnsetVector<uint32_t>& indices,
                                     int32_t targetCount, bool verbose) {
    static_assert(sizeof(glm::vec4) == 4 * sizeof(float), "meshoptimizer reads x, y, z at a 16-byte stride");
    // meshoptimizer takes 32-bit indices; the one narrowing copy is all the input it needs.
    std::vector<uint32_t> narrow(indices.size() / 3 * 3);
    for (size_t i = 0; i < narrow.size(); ++i) {
        if (indices[i] > uint32_t(INT32_MAX)) {
            Print(LogWarning, "Simplify: a triangle names vertex %u, outside 31 bits", unsigned(indices[i]));
            return false;
        }
        narrow[i] = uint32_t(indices[i]);
    }
    const float* positions = vertices.empty() ? nullptr : &vertices[0].x;
    if (!CollapseTowards(narrow, positions, vertices.size(), sizeof(glm::vec4), targetCount, verbose)) return false;

    // Kept vertices move down to their new numbers, which never exceed the old ones.
    std::vector<int32_t> number;
    const size_t used = size_t(NumberUsed(narrow, vertices.size(), number));
    // Ascending order matters: a vertex is written at or below the slot it is read from, so no
    // unread vertex is overwritten.
    for (size_t i = 0; i < vertices.size(); ++i)
        if (number[i] >= 0) vertices[size_t(number[i])] = glm::vec4(glm::vec3(vertices[i]), 0.0f);
    vertices.resize(used);
    indices.resize(narrow.size());
    for (size_t i = 0; i < narrow.size(); ++i) indices[i] = uint32_t(number[narrow[i]]);
    return true;
}

// Borrows useCount as a used mark and firstUse as the new number, so the use ranges are invalid
// afterwards until RebuildUses runs.
void MeshSimplifier::Compact() {
    for (Vertex& v : m_vertices) v.useCount = 0;
    size_t kept = 0;
    for (size_t i = 0; i < m_triangles.size(); ++i) {
        if (m_triangles[i].removed) continue;
        m_triangles[kept] = m_triangles[i];
        for (int k = 0; k < 3; ++k) m_vertices[size_t(m_triangles[kept].v[k])].useCount = 1;
        ++kept;
    }
    m_triangles.resize(kept);
    size_t next = 0;
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        if (m_vertices[i].useCount == 0) continue;
        m_vertices[i].firstUse = int32_t(next);
        // Only the position moves. Copying the whole vertex would overwrite the new number stored
        // in the target slot: with vertices 0, 2 and 3 used, moving 3 into slot 2 would replace
        // the 1 that triangles naming vertex 2 still need.
        m_vertices[next].position = m_vertices[i].position;
        ++next;
    }
    // Must precede the resize, because the new numbers are stored at the old indices, which may
    // lie past the new end.
    for (Triangle& t : m_triangles)
        for (int k = 0; k < 3; ++k) t.v[k] = m_vertices[size_t(t.v[k])].firstUse;
    m_vertices.resize(next);
}

}  // namespace MarchingCubes
