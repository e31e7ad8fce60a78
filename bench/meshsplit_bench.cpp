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

#include "tests/meshes/meshset/meshgenerators.h"
#include "tests/meshes/meshset/meshsplitcgal_reference.h"
#include "meshes/meshset/meshsplit.h"
#include "spread.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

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

    const QvTest::CgalSplitTimes cgal =
        QvTest::TimeCgalSplits(shape.positions, shape.indices, plane.point, plane.normal, rounds);
    const std::vector<double>& theirs = cgal.milliseconds;
    // The split duplicates the vertices along the cut, one for each side.
    const size_t theirCuts = cgal.addedVertices / 2, theirTriangles = cgal.triangles;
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
