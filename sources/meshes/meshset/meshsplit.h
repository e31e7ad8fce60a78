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
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

class SurfaceMesh;

// A point and a normal (need not be unit) in the coordinates of the mesh's vertices.
struct SplitPlane {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

namespace MeshSplit {

// The CPU arrays of a mesh as the operations read them: `vertexCount` vertices of
// `floatsPerVertex` floats in `floatCount` floats, `indexCount` indices in one of the two
// arrays (the other null), and the box.
struct MeshView {
    const float* vertices = nullptr;
    size_t floatCount = 0;
    size_t vertexCount = 0;
    int32_t floatsPerVertex = 4;
    const uint16_t* indices16 = nullptr;
    const uint32_t* indices32 = nullptr;
    size_t indexCount = 0;
    glm::vec3 boxMin{0.0f}, boxMax{0.0f};
    // False when an array is shorter than its count says.
    bool complete = true;
};

// A result: its arrays (one index array filled, by the width rule) and box.
struct MeshPart {
    std::vector<float> vertices;
    int32_t floatsPerVertex = 4;
    std::vector<uint16_t> indices16;
    std::vector<uint32_t> indices32;
    glm::vec3 boxMin{1.0e12f}, boxMax{-1.0e24f};

    size_t VertexCount() const { return vertices.size() / size_t(floatsPerVertex); }
    size_t IndexCount() const { return indices32.empty() ? indices16.size() : indices32.size(); }
};

// The side value (x - p)·n, summed in a fixed order so that every caller classifies alike.
float SideValue(const SplitPlane& plane, const glm::vec3& x);

// Rotates a straddling triangle cyclically (winding kept) so that its lone vertex, the one on
// the other side from the two others, comes last; returns whether that vertex is positive.
bool OrientTriangle(const std::array<bool, 3>& positive, std::array<uint32_t, 3>& triangle);

// Whether the arrays hold their counts: four to seven floats per vertex, whole triangles,
// every index naming a vertex.
bool HoldsTogether(const MeshView& mesh);
// Whether indices of this count and largest vertex count fit 16 bits.
bool FitsNarrowIndices(size_t indexCount, size_t vertexCount);

// Cuts `source` by the plane into `positive` and `negative` (each side's source vertices in
// order, then its cut vertices; boxes of the source vertices only). False, with both parts
// empty, when the arrays do not hold together or the plane has no direction; a part may come
// out empty, which the caller takes as a miss.
bool Split(const MeshView& source, const SplitPlane& plane, MeshPart& positive, MeshPart& negative);
// `first`'s geometry followed by `second`'s (indices offset by first's vertex count). Each
// source is read with its own floats per vertex; the result keeps them when both have the
// same count, else the first four of each. The box is the union of the sources' boxes. False,
// with `merged` empty, when a source's arrays do not hold together or the result cannot be
// indexed.
bool Merge(const MeshView& first, const MeshView& second, MeshPart& merged);

// ---- on surface meshes ----------------------------------------------------------------------
MeshView ViewOf(const SurfaceMesh& mesh);
// Moves the part's arrays and box into the mesh.
void Store(MeshPart&& part, SurfaceMesh& mesh);
inline bool HoldsTogether(const SurfaceMesh& mesh) { return HoldsTogether(ViewOf(mesh)); }
// Split and Merge into surface meshes (their arrays, boxes and index widths).
bool SplitMesh(const SurfaceMesh& source, const SplitPlane& plane, SurfaceMesh& positive, SurfaceMesh& negative);
bool MergeMeshes(SurfaceMesh& merged, const SurfaceMesh& first, const SurfaceMesh& second);

}  // namespace MeshSplit
