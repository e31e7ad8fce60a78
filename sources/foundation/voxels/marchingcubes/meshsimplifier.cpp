/*
 * Reduces a triangle mesh by collapsing edges whose removal moves the surface least, measured by
 * plane quadrics summed at the vertices. Vertices and triangles are added first; Simplify then
 * checks them and sweeps over the triangles with a rising error threshold, merging one end of an
 * edge into the other. The sweeps lean on m_uses, where each vertex owns a range of triangle
 * corners: RebuildUses lays it out afresh every fifth sweep, and collapses in between append to
 * it. Compact finally drops what is no longer used and renumbers the rest.
 */
#include "foundation/voxels/marchingcubes/meshsimplifier.h"

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "kzframework/kzassert.h"

namespace MarchingCubes {

namespace {

using Quadric = double[10];

// The ten elements are the upper half of a symmetric 4x4 matrix, row by row, so those off the
// diagonal count twice. The result is the sum of squared distances to the planes added in: for the
// plane z = 2 the elements 7, 8 and 9 are 1, -2 and 4, and a point at z = 5 gives 25 - 20 + 4 = 9.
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
    // A length that overflows to infinity also gives zero, and a NaN length fails the first test.
    const float length = glm::length(v);
    return length > 0.0f && std::isfinite(length) ? v / length : glm::vec3(0.0f);
}

}  // namespace

void MeshSimplifier::Reserve(size_t vertices, size_t triangles) {
    m_vertices.reserve(vertices);
    m_triangles.reserve(triangles);
}

void MeshSimplifier::AddVertex(const glm::vec3& position) {
    Vertex v;
    v.position = position;
    m_vertices.push_back(v);
}

// Indices are not checked here but at the start of Simplify, so triangles may be added before
// their vertices.
void MeshSimplifier::AddTriangle(int32_t a, int32_t b, int32_t c) {
    Triangle t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    m_triangles.push_back(t);
}

// Gives the cost of merging i and j and the point where the merged vertex should go. The point
// minimises the summed quadric if that can be solved for; otherwise it is the best of the two ends
// and the middle.
std::pair<double, glm::vec3> MeshSimplifier::CollapseError(int32_t i, int32_t j) const {
    const Vertex& vi = m_vertices[size_t(i)];
    const Vertex& vj = m_vertices[size_t(j)];
    Quadric q;
    for (int k = 0; k < 10; ++k) q[k] = vi.q[k] + vj.q[k];
    const bool border = vi.border != 0 && vj.border != 0;
    // Zero when the planes fix no single point, as on a flat area, where a whole plane of points
    // costs the same. Edges between two border vertices skip the solution as well and stay on the
    // edge's ends or middle.
    const double det = Det(q, 0, 1, 2, 1, 4, 5, 2, 5, 7);
    if (det != 0.0 && !border) {
        // Cramer's rule for the point where the gradient of the error is zero.
        const glm::vec3 p(float(-1.0 / det * Det(q, 1, 2, 3, 4, 5, 6, 5, 7, 8)),
                          float(1.0 / det * Det(q, 0, 2, 3, 1, 5, 6, 2, 7, 8)),
                          float(-1.0 / det * Det(q, 0, 1, 3, 1, 4, 6, 2, 5, 8)));
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) return {QuadricError(q, p), p};
    }
    const glm::vec3 p1 = vi.position, p2 = vj.position, p3 = (p1 + p2) * 0.5f;
    const double e1 = QuadricError(q, p1), e2 = QuadricError(q, p2), e3 = QuadricError(q, p3);
    const double error = std::min(e1, std::min(e2, e3));
    glm::vec3 p = p3;
    // The later tests win ties, so the middle is preferred: on a flat area all three errors are 0
    // and p stays p3.
    if (e1 == error) p = p1;
    if (e2 == error) p = p2;
    if (e3 == error) p = p3;
    return {error, p};
}

void MeshSimplifier::UpdateErrors(Triangle& t) const {
    // err[k] belongs to the edge from corner k to the next one; err[3], the smallest, lets a sweep
    // pass over a triangle with one comparison.
    for (int k = 0; k < 3; ++k) t.err[k] = CollapseError(t.v[k], t.v[(k + 1) % 3]).first;
    t.err[3] = std::min(t.err[0], std::min(t.err[1], t.err[2]));
}

void MeshSimplifier::RebuildUses(int sweep) {
    // Later calls only squeeze out removed triangles. Quadrics, normals and border flags come from
    // the first call, so errors are still measured against the planes of the input mesh.
    if (sweep > 0) {
        size_t kept = 0;
        for (size_t i = 0; i < m_triangles.size(); ++i)
            if (!m_triangles[i].removed) m_triangles[kept++] = m_triangles[i];
        m_triangles.resize(kept);
    } else {
        for (Vertex& v : m_vertices) std::fill(std::begin(v.q), std::end(v.q), 0.0);
        for (Triangle& t : m_triangles) {
            const glm::vec3 p0 = m_vertices[size_t(t.v[0])].position;
            const glm::vec3 p1 = m_vertices[size_t(t.v[1])].position;
            const glm::vec3 p2 = m_vertices[size_t(t.v[2])].position;
            // A triangle without area gets a zero normal and thus adds nothing to the quadrics.
            const glm::vec3 n = SafeNormalize(glm::cross(p1 - p0, p2 - p0));
            t.normal = n;
            const double plane[4] = {n.x, n.y, n.z, -double(glm::dot(n, p0))};
            const double add[10] = {plane[0] * plane[0], plane[0] * plane[1], plane[0] * plane[2], plane[0] * plane[3],
                                    plane[1] * plane[1], plane[1] * plane[2], plane[1] * plane[3], plane[2] * plane[2],
                                    plane[2] * plane[3], plane[3] * plane[3]};
            for (int k = 0; k < 3; ++k)
                for (int e = 0; e < 10; ++e) m_vertices[size_t(t.v[k])].q[e] += add[e];
        }
        // Needs a loop of its own, because an edge error is right only once both ends have the
        // planes of all their triangles.
        for (Triangle& t : m_triangles) UpdateErrors(t);
    }

    for (Vertex& v : m_vertices) v.firstUse = v.useCount = 0;
    for (const Triangle& t : m_triangles)
        for (int k = 0; k < 3; ++k) ++m_vertices[size_t(t.v[k])].useCount;
    int32_t start = 0;
    for (Vertex& v : m_vertices) {
        // Ranges follow one another: use counts 2, 3, 1 give starts 0, 2, 5. useCount returns to
        // zero to serve as the fill position below, and ends at its old value.
        v.firstUse = start;
        start += v.useCount;
        v.useCount = 0;
    }
    // Also cuts off the entries that collapses appended since the last rebuild.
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
            // Around an inner vertex each neighbour is shared by two triangles and counts 2; at an
            // open edge it counts 1. The centre itself counts once per triangle, so it is marked
            // here when it has just one.
            for (size_t at = 0; at < ids.size(); ++at)
                if (counts[at] == 1) m_vertices[size_t(ids[at])].border = 1;
        }
    }
}

// Tests whether moving v to p would spoil a triangle that survives the collapse. Those that also
// hold the other end vanish with the edge and are marked in gone, which must have useCount
// entries. After a true result gone may be half filled and is not to be used.
bool MeshSimplifier::Flips(const glm::vec3& p, int32_t other, const Vertex& v, std::vector<int32_t>& gone) const {
    for (int32_t k = 0; k < v.useCount; ++k) {
        const Use& use = m_uses[size_t(v.firstUse + k)];
        const Triangle& t = m_triangles[size_t(use.triangle)];
        if (t.removed) continue;
        const int32_t a = t.v[(use.corner + 1) % 3], b = t.v[(use.corner + 2) % 3];
        if (a == other || b == other) {
            gone[size_t(k)] = 1;
            continue;
        }
        const glm::vec3 d1 = SafeNormalize(m_vertices[size_t(a)].position - p);
        const glm::vec3 d2 = SafeNormalize(m_vertices[size_t(b)].position - p);
        // Rejects slivers, whose two sides at p lie within about 2.6 degrees of one line.
        if (std::fabs(glm::dot(d1, d2)) > 0.999f) return true;
        // The test below rejects a turn of more than about 78 degrees from the normal of the first
        // sweep. A triangle that began without area has a zero normal, so it blocks any collapse
        // it would survive.
        gone[size_t(k)] = 0;
        // A zero direction (p on a neighbour) gives a zero normal and counts as a flip.
        if (glm::dot(SafeNormalize(glm::cross(d1, d2)), t.normal) < 0.2f) return true;
    }
    return false;
}

void MeshSimplifier::UpdateTriangles(int32_t i0, const Vertex& v, const std::vector<int32_t>& gone, int32_t& removed) {
    for (int32_t k = 0; k < v.useCount; ++k) {
        // A copy, because the push_back below may move the contents of m_uses.
        const Use use = m_uses[size_t(v.firstUse + k)];
        Triangle& t = m_triangles[size_t(use.triangle)];
        if (t.removed) continue;
        if (gone[size_t(k)]) {
            t.removed = 1;
            ++removed;
            continue;
        }
        t.v[use.corner] = i0;
        // Keeps the triangle out of the rest of this sweep, so that one region is not collapsed
        // again and again under the same threshold.
        t.touched = 1;
        UpdateErrors(t);
        m_uses.push_back(use);
    }
}

// Returns false, with the mesh untouched, when the input fails a check. True means that the sweeps
// ran, not that the target was reached: border and flip tests may hold more triangles.
bool MeshSimplifier::Simplify(int32_t targetCount, double aggressiveness, bool verbose) {
    const size_t vertexCount = m_vertices.size();
    // Indices are used without further tests from here on.
    for (const Triangle& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            if (t.v[k] < 0 || size_t(t.v[k]) >= vertexCount) {
                Print(LogWarning, "Simplify: a triangle names vertex %d of %zu", t.v[k], vertexCount);
                return false;
            }
    for (const Vertex& v : m_vertices)
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
            Print(LogWarning, "Simplify: a vertex position is not finite");
            return false;
        }
    // There are three uses per triangle, and a vertex stores its start among them as int32_t.
    if (m_triangles.size() > size_t(INT32_MAX) / 3) {
        Print(LogWarning, "Simplify: %zu triangles are too many", m_triangles.size());
        return false;
    }

    for (Triangle& t : m_triangles) t.removed = 0;
    int32_t removed = 0;
    const int32_t start = int32_t(m_triangles.size());
    std::vector<int32_t> gone0, gone1;
    for (int sweep = 0; sweep < 100; ++sweep) {
        if (start - removed <= targetCount) break;
        if (sweep % 5 == 0) RebuildUses(sweep);
        for (Triangle& t : m_triangles) t.touched = 0;
        // With an aggressiveness of 7 the limit is 3^7 * 1e-9, about 2.2e-6, in sweep 0 and 0.01
        // in sweep 7, so cheap collapses come first.
        const double threshold = 1.0e-9 * std::pow(double(sweep + 3), aggressiveness);
        if (verbose && sweep % 5 == 0)
            std::printf("iteration %d - triangles %d threshold %g\n", sweep, start - removed, threshold);
        for (size_t ti = 0; ti < m_triangles.size(); ++ti) {
            Triangle& t = m_triangles[ti];
            if (t.err[3] > threshold || t.removed || t.touched) continue;
            for (int j = 0; j < 3; ++j) {
                // Written as a negation so that a NaN error is skipped too.
                if (!(t.err[j] < threshold)) continue;
                const int32_t i0 = t.v[j], i1 = t.v[(j + 1) % 3];
                Vertex& v0 = m_vertices[size_t(i0)];
                const Vertex& v1 = m_vertices[size_t(i1)];
                // Merging a border vertex with an inner one would pull the open edge out of place.
                if (v0.border != v1.border) continue;
                const glm::vec3 p = CollapseError(i0, i1).second;
                gone0.assign(size_t(v0.useCount), 0);
                gone1.assign(size_t(v1.useCount), 0);
                // Both ends are tested before anything changes, so a rejected edge leaves the mesh
                // as it was.
                if (Flips(p, i1, v0, gone0) || Flips(p, i0, v1, gone1)) continue;
                // Position and quadric must be merged before UpdateTriangles, which computes the
                // new edge errors from them.
                v0.position = p;
                for (int e = 0; e < 10; ++e) v0.q[e] += v1.q[e];
                const size_t m = m_uses.size();
                // Triangles holding both ends are removed in the first call and skipped in the
                // second, so they count once. v0 must keep its old range until both calls are
                // done.
                UpdateTriangles(i0, v0, gone0, removed);
                UpdateTriangles(i0, v1, gone1, removed);
                const size_t n = m_uses.size() - m;
                // The new list goes into the old range if it fits; otherwise the vertex adopts the
                // appended one. With 6 and 5 uses and two triangles gone, 4 + 3 = 7 entries exceed
                // 6, so firstUse moves to m.
                if (n <= size_t(v0.useCount)) {
                    if (n > 0) std::copy(m_uses.begin() + std::ptrdiff_t(m), m_uses.end(), m_uses.begin() + v0.firstUse);
                } else {
                    v0.firstUse = int32_t(m);
                }
                v0.useCount = int32_t(n);
                // The triangle held both ends and is now removed, so its other edges are not
                // tried.
                break;
            }
            if (start - removed <= targetCount) break;
        }
    }
    Compact();
    return true;
}

// Reuses useCount as a mark for vertices still named by a triangle and firstUse as their new
// number, which ends the validity of the use lists. Vertices that had no triangle from the start
// are dropped too.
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
        // next never passes i, so no position is overwritten before it is read, and firstUse stays
        // in its old place for the lookup below. If vertex 1 of 0 to 3 is unused, triangle (0, 2,
        // 3) becomes (0, 1, 2).
        m_vertices[next].position = m_vertices[i].position;
        ++next;
    }
    for (Triangle& t : m_triangles)
        for (int k = 0; k < 3; ++k) t.v[k] = m_vertices[size_t(t.v[k])].firstUse;
    m_vertices.resize(next);
}

}  // namespace MarchingCubes
