// Joining two meshes into one: the first's vertices and triangles, then the second's with its
// indices moved past the first's vertices.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/meshset/meshsplit.h"
#include "foundation/meshset/surfacemesh.h"

namespace {

// The sum is formed in 32 bits before it is narrowed to Out, so the caller must have picked an Out
// that holds the largest shifted index.
template <typename Out, typename In>
void AppendIndices(Out* out, const In* in, size_t count, uint32_t offset) {
    for (size_t i = 0; i < count; ++i) out[i] = Out(uint32_t(in[i]) + offset);
}

// Reads the wide array whenever it has entries and the narrow one otherwise, the same preference
// HoldsTogether checks. The index count comes from the mesh, since the array may be longer than
// the count.
template <typename Out>
void AppendIndices(Out* out, const SurfaceMesh& mesh, uint32_t offset) {
    const size_t count = size_t(mesh.GetIndexCount());
    if (!mesh.GetIndices32().empty())
        AppendIndices(out, mesh.GetIndices32().data(), count, offset);
    else
        AppendIndices(out, mesh.GetIndices16().data(), count, offset);
}

// Copies `count` vertices of `from` floats each as `to` floats each (to <= from).
void CopyVertices(float* out, const float* in, size_t count, size_t from, size_t to) {
    if (from == to) {
        std::memcpy(out, in, count * from * sizeof(float));
        return;
    }
    // Steps through the source by its own stride and drops the trailing floats of each vertex:
    // from 7 to 4, floats 4 to 6 are left behind.
    for (size_t v = 0; v < count; ++v) std::memcpy(out + v * to, in + v * from, to * sizeof(float));
}

}  // namespace

namespace MeshSplit {

// Empties the result before any check, so a false return leaves no old triangles in it. For the
// same reason `merged` must be a different object from both inputs.
bool MergeMeshes(SurfaceMesh& merged, const SurfaceMesh& first, const SurfaceMesh& second) {
    merged.SetIndices16({});
    merged.SetVertices({}, 4);
    if (!HoldsTogether(first) || !HoldsTogether(second)) return false;
    const size_t vA = size_t(first.GetVertexCount()), vB = size_t(second.GetVertexCount());
    const size_t nA = size_t(first.GetIndexCount()), nB = size_t(second.GetIndexCount());
    const int32_t fA = first.GetFloatsPerVertex(), fB = second.GetFloatsPerVertex();
    // Different layouts fall back to the four leading floats, which HoldsTogether guarantees both
    // meshes have: 7 and 5 floats give 4.
    const int32_t f = fA == fB ? fA : 4;
    const size_t vertexCount = vA + vB, indexCount = nA + nB;
    // The counts are 32-bit signed, and so are the draw's.
    if (vertexCount * size_t(f) > size_t(INT32_MAX) || indexCount > size_t(INT32_MAX)) return false;

    // The width follows the totals, not the inputs: two narrow meshes of 40000 vertices each reach
    // index 79999, which 16 bits cannot hold.
    if (FitsNarrowIndices(indexCount, vertexCount)) {
        std::vector<uint16_t>& out = merged.AllocateIndices16(int32_t(indexCount));
        AppendIndices(out.data(), first, 0);
        AppendIndices(out.data() + nA, second, uint32_t(vA));
    } else {
        std::vector<uint32_t>& out = merged.AllocateIndices32(int32_t(indexCount));
        AppendIndices(out.data(), first, 0);
        AppendIndices(out.data() + nA, second, uint32_t(vA));
    }
    std::vector<float> vertices(vertexCount * size_t(f));
    CopyVertices(vertices.data(), first.GetVertices().data(), vA, size_t(fA), size_t(f));
    CopyVertices(vertices.data() + vA * size_t(f), second.GetVertices().data(), vB, size_t(fB), size_t(f));
    merged.SetVertices(std::move(vertices), f);
    // The box is joined from the two stored boxes without rescanning vertices; the inverted start
    // values give way to the first box.
    glm::vec3 boxMin(1.0e12f), boxMax(-1.0e24f);
    for (const SurfaceMesh* mesh : {&first, &second}) {
        boxMin = glm::min(boxMin, glm::min(mesh->GetBoxMin(), mesh->GetBoxMax()));
        boxMax = glm::max(boxMax, glm::max(mesh->GetBoxMin(), mesh->GetBoxMax()));
    }
    merged.SetBoundingBox(boxMin, boxMax);
    return true;
}

}  // namespace MeshSplit
