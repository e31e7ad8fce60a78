#pragma once
// Reduces a triangle mesh by edge collapses ranked by quadric error. Instead of a priority
// queue it sweeps all triangles with an error threshold that grows with the sweep number,
// collapsing every edge below it that flips no triangle, until the target count is reached or
// 100 sweeps have run. Border vertices only join other border vertices, at one of the two
// positions or their midpoint, so open edges stay where they are.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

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

    // Collapses towards targetCount triangles, then compacts: removed triangles and unused
    // vertices are gone and indices follow the new vertex order. With verbose, sweeps 0, 5, 10
    // ... print a progress line. False (logged, nothing changed) when a triangle names a vertex
    // that does not exist or a position is not finite.
    bool Simplify(int32_t targetCount, double aggressiveness, bool verbose);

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
    // Whether moving vertex v to p flips or degenerates one of its triangles; marks in `gone`
    // the uses whose triangle holds the edge's other end and will disappear.
    bool Flips(const glm::vec3& p, int32_t other, const Vertex& v, std::vector<int32_t>& gone) const;
    // Moves the surviving triangles of v to vertex i0 and removes the marked ones.
    void UpdateTriangles(int32_t i0, const Vertex& v, const std::vector<int32_t>& gone, int32_t& removed);
    void UpdateErrors(Triangle& t) const;

    std::vector<Triangle> m_triangles;
    std::vector<Vertex> m_vertices;
    std::vector<Use> m_uses;
};

}  // namespace MarchingCubes
