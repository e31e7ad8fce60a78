// Cutting a surface mesh by a plane: the engine's split of a sphere of about 100 thousand and
// of about 1.3 million triangles (icospheres of 6 and 8 subdivisions: 81920 and 1310720), both parts
// made, against CGAL's split of the same mesh by the same plane (Polygon_mesh_processing::split
// on a Surface_mesh, which also keeps both sides, refined along the cut) in the same run.
// Milliseconds (median of the rounds, 10th to 90th percentile), the cut vertices each adds and
// the triangles each ends with; the ratio is CGAL's time over ours (above 1: we are faster).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>

#include "tests/meshes/meshset/meshgenerators.h"
#include "meshes/meshset/meshsplit.h"
#include "spread.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Run(int levels, int rounds) {
    const MeshGen::Shape shape = MeshGen::Icosphere(levels);
    // Four floats per vertex (position and packed normal) and 32-bit indices, as a loaded mesh.
    std::vector<float> vertices;
    for (const glm::vec3& p : shape.positions) vertices.insert(vertices.end(), {p.x, p.y, p.z, 0.0f});
    MeshSplit::MeshView view;
    view.vertices = vertices.data();
    view.floatCount = vertices.size();
    view.vertexCount = shape.positions.size();
    view.indices32 = shape.indices.data();
    view.indexCount = shape.indices.size();
    // A slanted plane off the centre, through no vertex.
    const SplitPlane plane{glm::vec3(0.1f, 0.05f, -0.02f), glm::vec3(0.3f, 0.9f, 0.2f)};

    std::vector<double> ours;
    size_t ourCuts = 0, ourTriangles = 0;
    for (int r = 0; r < rounds; ++r) {
        MeshSplit::MeshPart positive, negative;
        const Clock::time_point start = Clock::now();
        MeshSplit::Split(view, plane, positive, negative);
        ours.push_back(Milliseconds(start));
        // Each cut vertex is in both parts.
        ourCuts = positive.VertexCount() + negative.VertexCount() - shape.positions.size();
        ourCuts /= 2;
        ourTriangles = (positive.IndexCount() + negative.IndexCount()) / 3;
    }

    Mesh source;
    std::vector<Mesh::Vertex_index> ids;
    for (const glm::vec3& p : shape.positions) ids.push_back(source.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    for (size_t i = 0; i < shape.indices.size(); i += 3)
        source.add_face(ids[shape.indices[i]], ids[shape.indices[i + 1]], ids[shape.indices[i + 2]]);
    const Kernel::Plane_3 cgalPlane(
        Kernel::Point_3(plane.point.x, plane.point.y, plane.point.z),
        Kernel::Vector_3(plane.normal.x, plane.normal.y, plane.normal.z));
    std::vector<double> theirs;
    size_t theirCuts = 0, theirTriangles = 0;
    for (int r = 0; r < rounds; ++r) {
        Mesh mesh = source;  // copied outside the timing
        const Clock::time_point start = Clock::now();
        CGAL::Polygon_mesh_processing::split(mesh, cgalPlane);
        theirs.push_back(Milliseconds(start));
        // The split duplicates the vertices along the cut, one for each side.
        theirCuts = (mesh.number_of_vertices() - source.number_of_vertices()) / 2;
        theirTriangles = mesh.number_of_faces();
    }
    const Spread a = Summarise(ours), b = Summarise(theirs);
    std::printf("%zu triangles: ours %.2f ms (%.2f-%.2f), %zu cut vertices, %zu triangles; "
                "CGAL split %.2f ms (%.2f-%.2f), %zu cut vertices, %zu triangles; ratio CGAL/ours %.2f\n",
                shape.indices.size() / 3, a.median, a.low, a.high, ourCuts, ourTriangles, b.median, b.low, b.high,
                theirCuts, theirTriangles, b.median / a.median);
}

}  // namespace

int main() {
    Run(6, 9);
    Run(8, 5);
    BenchConditions::PrintLoad();
    return 0;
}
