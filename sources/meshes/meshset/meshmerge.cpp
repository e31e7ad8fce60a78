// Joining two meshes' arrays into one: the first's vertices and triangles, then the second's
// with its indices moved past the first's vertices.
#include <algorithm>
#include <cstring>

#include <glm/common.hpp>

#include "meshes/meshset/meshsplit.h"

namespace {

template <typename Out, typename In>
void OffsetIndices(Out* out, const In* in, size_t count, uint32_t offset) {
    for (size_t i = 0; i < count; ++i) out[i] = Out(uint32_t(in[i]) + offset);
}

template <typename Out>
void OffsetIndices(Out* out, const MeshSplit::MeshView& mesh, uint32_t offset) {
    if (mesh.indices32)
        OffsetIndices(out, mesh.indices32, mesh.indexCount, offset);
    else if (mesh.indices16)
        OffsetIndices(out, mesh.indices16, mesh.indexCount, offset);
}

// Copies `count` vertices of `from` floats each as `to` floats each (to <= from).
void CopyVertices(float* out, const float* in, size_t count, size_t from, size_t to) {
    if (count == 0) return;
    if (from == to) {
        std::memcpy(out, in, count * from * sizeof(float));
        return;
    }
    for (size_t v = 0; v < count; ++v) std::memcpy(out + v * to, in + v * from, to * sizeof(float));
}

}  // namespace

namespace MeshSplit {

bool Merge(const MeshView& first, const MeshView& second, MeshPart& merged) {
    merged = MeshPart();
    if (!HoldsTogether(first) || !HoldsTogether(second)) return false;
    const size_t vA = first.vertexCount, vB = second.vertexCount;
    const size_t nA = first.indexCount, nB = second.indexCount;
    const int32_t f = first.floatsPerVertex == second.floatsPerVertex ? first.floatsPerVertex : 4;
    const size_t vertexCount = vA + vB, indexCount = nA + nB;
    // The counts of a surface mesh, and of the draw, are 32-bit signed.
    if (vertexCount * size_t(f) > size_t(INT32_MAX) || indexCount > size_t(INT32_MAX)) return false;
    merged.floatsPerVertex = f;
    if (FitsNarrowIndices(indexCount, vertexCount)) {
        merged.indices16.resize(indexCount);
        OffsetIndices(merged.indices16.data(), first, 0);
        OffsetIndices(merged.indices16.data() + nA, second, uint32_t(vA));
    } else {
        merged.indices32.resize(indexCount);
        OffsetIndices(merged.indices32.data(), first, 0);
        OffsetIndices(merged.indices32.data() + nA, second, uint32_t(vA));
    }
    merged.vertices.resize(vertexCount * size_t(f));
    CopyVertices(merged.vertices.data(), first.vertices, vA, size_t(first.floatsPerVertex), size_t(f));
    CopyVertices(merged.vertices.data() + vA * size_t(f), second.vertices, vB, size_t(second.floatsPerVertex), size_t(f));
    for (const MeshView* mesh : {&first, &second}) {
        merged.boxMin = glm::min(merged.boxMin, glm::min(mesh->boxMin, mesh->boxMax));
        merged.boxMax = glm::max(merged.boxMax, glm::max(mesh->boxMin, mesh->boxMax));
    }
    return true;
}

}  // namespace MeshSplit
