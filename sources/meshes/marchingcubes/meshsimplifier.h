#pragma once
// Reduces a triangle mesh by edge collapses ranked by quadric error. The collapses are
// meshoptimizer's (meshopt_simplify): cheapest first, none that flips a triangle, each joining
// a vertex onto the other end of its edge, so no vertex takes a position that was not there;
// border vertices only slide along the border, so open edges stay where they are. The quadric
// helpers (uses, collapse errors) remain for callers that rank edges themselves.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "meshes/marchingcubes/unsetvector.h"

namespace MarchingCubes {

class MeshSimplifier {
public:
    struct Triangle {
        int32_t v[3] = {0, 0, 0};
        // Collapse errors of the edges (v0, v1), (v1, v2), (v2, v0) and their minimum.
        double err[4] = {0.0, 0.0, 0.0, 0.0};
        int32_t removed = 0;
        int32_t touched = 0;
        glm::vec3 normal{0.0f};  // unit normal at the start; zero for a triangle without area
    };
    struct Vertex {
        glm::vec3 position{0.0f};
        int32_t firstUse = 0;
        int32_t useCount = 0;
        // Upper triangle of the symmetric 4x4 quadric, row by row.
        double q[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        int32_t border = 0;
    };
    struct Use {
        int32_t triangle = 0;
        int32_t corner = 0;
    };

    void Reserve(size_t vertices, size_t triangles);
    void AddVertex(const glm::vec3& position);
    void AddTriangle(int32_t a, int32_t b, int32_t c);
    // Hands a whole mesh over in place of what the simplifier held: positions in x, y, z (w
    // ignored), three indices a triangle; an index outside 31 bits is refused by Simplify. The
    // mesh is kept compact until Simplify, after which the arrays below hold the result.
    void Load(const UnsetVector<glm::vec4>& vertices, const UnsetVector<uint32_t>& indices);

    // Collapses towards targetCount triangles, then compacts: removed triangles and unused
    // vertices are gone and indices follow the new vertex order. `aggressiveness` is kept for
    // callers of the sweeping simplifier this replaced; the collapses are ranked, so only the
    // target stops them. With verbose, a line before and one after. False (logged, nothing
    // changed) when a triangle names a vertex that does not exist or a position is not finite.
    bool Simplify(int32_t targetCount, double aggressiveness, bool verbose);
    // The same collapses over a caller's mesh without a copy of it: the positions (x, y, z;
    // w ignored and set to 0 on the vertices kept) are read where they lie, and the result
    // replaces the arrays, unused vertices dropped and the rest kept in order. False (logged,
    // nothing changed) for the input Simplify refuses and for an index outside 31 bits.
    static bool SimplifyInPlace(UnsetVector<glm::vec4>& vertices, UnsetVector<uint32_t>& indices, int32_t targetCount,
                                bool verbose);

    // Sweep 0 builds normals, quadrics, errors and border flags; later sweeps drop removed
    // triangles. Both rebuild the per-vertex ranges of triangle uses.
    void RebuildUses(int sweep);
    // The error of joining vertices i and j and the position they join at.
    std::pair<double, glm::vec3> CollapseError(int32_t i, int32_t j) const;
    // Keeps the triangles not removed and the vertices they use, renumbered in order.
    void Compact();

    const std::vector<Triangle>& GetTriangles() const { return m_triangles; }
    const std::vector<Vertex>& GetVertices() const { return m_vertices; }

private:
    void UpdateErrors(Triangle& t) const;
    void Unload();

    std::vector<Triangle> m_triangles;
    std::vector<Vertex> m_vertices;
    std::vector<Use> m_uses;
    // A mesh handed over by Load, until Simplify.
    bool m_loaded = false;
    std::vector<float> m_loadedPositions;
    std::vector<uint32_t> m_loadedIndices;
};

}  // namespace MarchingCubes
