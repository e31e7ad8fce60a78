/*
 * Builds a CGAL surface mesh from plain position and index arrays, splits it in place by a plane,
 * and measures the result. One entry point sums the triangle areas on each side after the split,
 * the other times repeated splits of the same input. Both go through the same mesh and plane
 * builders, so they cut the same geometry for the same arguments.
 */
#include "meshsplitcgal_reference.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>

#include <chrono>

namespace QvTest {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

// Vertices are added in array order, so ids[i] stands for positions[i]. Each index must be below
// positions.size(), as nothing checks it here; one or two left-over indices at the end are
// ignored.
Mesh MakeMesh(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices) {
    Mesh mesh;
    std::vector<Mesh::Vertex_index> ids;
    for (const glm::vec3& p : positions) ids.push_back(mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) mesh.add_face(ids[indices[i]], ids[indices[i + 1]], ids[indices[i + 2]]);
    return mesh;
}

Kernel::Plane_3 MakePlane(const glm::vec3& point, const glm::vec3& normal) {
    return Kernel::Plane_3(Kernel::Point_3(point.x, point.y, point.z), Kernel::Vector_3(normal.x, normal.y, normal.z));
}

}  // namespace

CgalSplit SplitWithCgal(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                        const glm::vec3& point, const glm::vec3& normal) {
    Mesh mesh = MakeMesh(positions, indices);
    const size_t before = mesh.number_of_vertices();
    const Kernel::Plane_3 plane = MakePlane(point, normal);
    CGAL::Polygon_mesh_processing::split(mesh, plane);
    CgalSplit out;
    out.addedVertices = mesh.number_of_vertices() - before;
    for (const Mesh::Face_index face : mesh.faces()) {
        Kernel::Point_3 corner[3];
        int k = 0;
        for (const Mesh::Vertex_index v : vertices_around_face(mesh.halfedge(face), mesh)) corner[k++ % 3] = mesh.point(v);
        const Kernel::Vector_3 cross = CGAL::cross_product(corner[1] - corner[0], corner[2] - corner[0]);
        const double area = 0.5 * std::sqrt(CGAL::to_double(cross.squared_length()));
        const Kernel::Point_3 centre = CGAL::centroid(corner[0], corner[1], corner[2]);
        // Only the sign matters, so the normal need not have unit length. Corners made by the cut
        // lie on the plane and cannot tell the side, but the centroid can: with the plane x = 0.2
        // and corners at x = 0.2, 0.2 and 0.8, it lies at 0.4, giving 0.2 and the positive side.
        const double side = (centre.x() - point.x) * normal.x + (centre.y() - point.y) * normal.y + (centre.z() - point.z) * normal.z;
        (side > 0.0 ? out.positiveArea : out.negativeArea) += area;
    }
    return out;
}

CgalSplitTimes TimeCgalSplits(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                              const glm::vec3& point, const glm::vec3& normal, int rounds) {
    using Clock = std::chrono::steady_clock;
    const Mesh source = MakeMesh(positions, indices);
    const Kernel::Plane_3 plane = MakePlane(point, normal);
    CgalSplitTimes out;
    for (int r = 0; r < rounds; ++r) {
        // The split changes its mesh, so without a fresh copy the second round would cut one that
        // is already split.
        Mesh mesh = source;
        const Clock::time_point start = Clock::now();
        CGAL::Polygon_mesh_processing::split(mesh, plane);
        out.milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        out.addedVertices = mesh.number_of_vertices() - source.number_of_vertices();
        out.triangles = mesh.number_of_faces();
    }
    return out;
}

}  // namespace QvTest
