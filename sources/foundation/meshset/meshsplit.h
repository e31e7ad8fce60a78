#pragma once
// Cutting a surface mesh in two by a plane and joining two meshes into one, on the CPU arrays
// only (no GPU, no mesh set), so that both run on a worker.
//
// Split: every vertex goes to the side of the plane it lies on (on the plane counts as
// negative); a triangle that straddles the plane is cut into a quadrilateral (two triangles)
// on one side and a tip on the other, with one cut vertex per cut edge and part, shared by
// the neighbouring triangles. Windings are kept. Cut vertices take float 3 (the packed normal)
// of their endpoint on the two-vertex side and interpolate floats 4 and up.
//
// Index width of every result follows the mesh rule: 16-bit while the index count is at most
// 65534 and every index fits below 65535, 32-bit otherwise.
#include <array>
#include <cstdint>

#include <glm/vec3.hpp>

class SurfaceMesh;

// A point and a normal (need not be unit) in the coordinates of the mesh's vertices.
struct SplitPlane {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

namespace MeshSplit {

// The side value (x - p)·n, summed in a fixed order so that every caller classifies alike.
float SideValue(const SplitPlane& plane, const glm::vec3& x);

// Rotates a straddling triangle cyclically (winding kept) so that its lone vertex, the one on
// the other side from the two others, comes last; returns whether that vertex is positive.
bool OrientTriangle(const std::array<bool, 3>& positive, std::array<uint32_t, 3>& triangle);

// Fills `positive` and `negative` (their arrays, boxes and index widths) from `source` cut by
// the plane. The source keeps its arrays. False, with both parts emptied, when the source's
// arrays do not hold together (an index past the vertices, a partial triangle, fewer than
// four floats per vertex) or the plane has no direction; a part may come out empty, which
// the caller takes as a miss.
bool SplitMesh(const SurfaceMesh& source, const SplitPlane& plane, SurfaceMesh& positive, SurfaceMesh& negative);

// Fills `merged` with `first`'s geometry followed by `second`'s (indices offset by first's
// vertex count). Each source is read with its own floats per vertex; the result keeps them
// when both have the same count, else the first four of each. The box is the union of the
// sources' boxes. False, with `merged` left empty, when a source's arrays do not hold
// together or the result cannot be indexed.
bool MergeMeshes(SurfaceMesh& merged, const SurfaceMesh& first, const SurfaceMesh& second);

// Whether the mesh's CPU arrays hold its counts: four to seven floats per vertex, whole
// triangles, every index naming a vertex.
bool HoldsTogether(const SurfaceMesh& mesh);

// Whether indices of this count and largest vertex count fit 16 bits.
bool FitsNarrowIndices(size_t indexCount, size_t vertexCount);

}  // namespace MeshSplit
