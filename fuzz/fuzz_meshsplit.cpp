// Cuts and joins meshes built from arbitrary bytes: any floats per vertex (also outside 4 to
// 7), either index width, indices past the vertices, partial triangles, and planes of any
// floats (NaN, infinities, a zero normal). Refused arrays leave empty results; accepted ones
// give parts whose indices stay inside them, in the width the counts ask for, whose vertices
// are the source's on each side plus one per cut edge, and whose triangles are those of the
// source or pieces of them; with moderate finite input every cut vertex is finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "meshes/meshset/meshsplit.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    float Float() {
        float value = 0.0f;
        if (size >= 4) {
            std::memcpy(&value, data, 4);
            data += 4;
            size -= 4;
        }
        return value;
    }
};

struct Source {
    std::vector<float> vertices;
    std::vector<uint16_t> indices16;
    std::vector<uint32_t> indices32;
    MeshSplit::MeshView view;
};

// A mesh: floats per vertex, width, vertex and index counts, then floats (small integers when
// the shape byte asks, so that vertices fall on the plane) and indices.
void ReadMesh(Reader& in, Source& mesh, bool& moderate) {
    const uint8_t shape = in.Byte();
    const int32_t f = 3 + in.Byte() % 6;  // 3 to 8: the ends are refused
    const bool wide = shape & 1;
    const size_t vertices = in.Byte() % 64, indices = size_t(in.Byte() % 96);
    mesh.vertices.resize(vertices * size_t(f));
    for (float& v : mesh.vertices) {
        v = (shape & 2) ? float(int(in.Byte() % 7) - 3) : in.Float();
        moderate = moderate && std::isfinite(v) && std::fabs(v) < 1e6f;
    }
    for (size_t i = 0; i < indices; ++i) {
        // Mostly valid, now and then past the end.
        const uint32_t index = (shape & 4) ? in.Byte() : (vertices ? in.Byte() % vertices : 0);
        if (wide)
            mesh.indices32.push_back(index);
        else
            mesh.indices16.push_back(uint16_t(index));
    }
    // A short index count now and then: the array holds more than the count.
    const size_t count = (shape & 8) && indices ? indices - 1 : indices;
    mesh.view.vertices = mesh.vertices.data();
    mesh.view.floatCount = mesh.vertices.size();
    mesh.view.vertexCount = vertices;
    mesh.view.floatsPerVertex = f;
    mesh.view.indices16 = wide ? nullptr : mesh.indices16.data();
    mesh.view.indices32 = wide ? mesh.indices32.data() : nullptr;
    mesh.view.indexCount = count;
    mesh.view.boxMin = glm::vec3(in.Float(), in.Float(), in.Float());
    mesh.view.boxMax = glm::vec3(in.Float(), in.Float(), in.Float());
}

std::vector<uint32_t> Indices(const MeshSplit::MeshPart& part) {
    if (!part.indices32.empty()) return part.indices32;
    return std::vector<uint32_t>(part.indices16.begin(), part.indices16.end());
}

void CheckPart(const MeshSplit::MeshPart& part, int32_t f) {
    if (part.floatsPerVertex != f || part.vertices.size() % size_t(f) != 0) std::abort();
    const size_t vertices = part.VertexCount();
    const std::vector<uint32_t> indices = Indices(part);
    if (indices.size() % 3 != 0) std::abort();
    for (uint32_t index : indices)
        if (index >= vertices) std::abort();
    if (!part.indices32.empty() == MeshSplit::FitsNarrowIndices(indices.size(), vertices) && !indices.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    bool moderate = true;
    Source a, b;
    ReadMesh(in, a, moderate);
    SplitPlane plane;
    plane.point = glm::vec3(in.Float(), in.Float(), in.Float());
    plane.normal = glm::vec3(in.Byte() % 5 - 2.0f, in.Byte() % 5 - 2.0f, in.Byte() % 5 - 2.0f);
    if (in.Byte() & 1) plane.normal = glm::vec3(in.Float(), in.Float(), in.Float());
    const bool planeModerate = std::isfinite(plane.point.x + plane.point.y + plane.point.z + plane.normal.x +
                                             plane.normal.y + plane.normal.z) &&
                               std::fabs(plane.point.x) + std::fabs(plane.point.y) + std::fabs(plane.point.z) < 1e6f &&
                               std::fabs(plane.normal.x) + std::fabs(plane.normal.y) + std::fabs(plane.normal.z) < 1e6f;

    MeshSplit::MeshPart positive, negative;
    const bool holds = MeshSplit::HoldsTogether(a.view);
    const bool cut = MeshSplit::Split(a.view, plane, positive, negative);
    if (cut && !holds) std::abort();
    if (!cut && (positive.IndexCount() || negative.IndexCount() || !positive.vertices.empty() || !negative.vertices.empty()))
        std::abort();
    if (cut) {
        const int32_t f = a.view.floatsPerVertex;
        CheckPart(positive, f);
        CheckPart(negative, f);
        // Each side holds its source vertices and one vertex per cut edge.
        size_t sides[2] = {0, 0};
        std::vector<bool> up(a.view.vertexCount);
        for (size_t v = 0; v < a.view.vertexCount; ++v) {
            const float* x = a.view.vertices + v * size_t(f);
            up[v] = MeshSplit::SideValue(plane, glm::vec3(x[0], x[1], x[2])) > 0.0f;
            ++sides[up[v] ? 1 : 0];
        }
        std::set<std::pair<uint32_t, uint32_t>> edges;
        size_t straddling = 0;
        for (size_t i = 0; i + 2 < a.view.indexCount; i += 3) {
            uint32_t t[3];
            for (int k = 0; k < 3; ++k) t[k] = a.view.indices32 ? a.view.indices32[i + k] : a.view.indices16[i + k];
            bool straddles = false;
            for (int k = 0; k < 3; ++k)
                if (up[t[k]] != up[t[(k + 1) % 3]]) {
                    edges.insert(std::minmax(t[k], t[(k + 1) % 3]));
                    straddles = true;
                }
            straddling += straddles;
        }
        if (positive.VertexCount() != sides[1] + edges.size() || negative.VertexCount() != sides[0] + edges.size())
            std::abort();
        // A whole triangle stays one; a cut one becomes three.
        if (positive.IndexCount() + negative.IndexCount() != a.view.indexCount + 6 * straddling) std::abort();
        if (moderate && planeModerate)
            for (const MeshSplit::MeshPart* part : {&positive, &negative})
                for (float v : part->vertices)
                    if (!std::isfinite(v)) std::abort();
    }

    ReadMesh(in, b, moderate);
    MeshSplit::MeshPart merged;
    const bool joined = MeshSplit::Merge(a.view, b.view, merged);
    const bool bothHold = holds && MeshSplit::HoldsTogether(b.view);
    if (joined != bothHold) std::abort();
    if (joined) {
        const int32_t f = a.view.floatsPerVertex == b.view.floatsPerVertex ? a.view.floatsPerVertex : 4;
        CheckPart(merged, f);
        if (merged.VertexCount() != a.view.vertexCount + b.view.vertexCount) std::abort();
        if (merged.IndexCount() != a.view.indexCount + b.view.indexCount) std::abort();
        // The second mesh's triangles name its own positions.
        const std::vector<uint32_t> indices = Indices(merged);
        for (size_t i = 0; i < b.view.indexCount; ++i) {
            const uint32_t source = b.view.indices32 ? b.view.indices32[i] : b.view.indices16[i];
            const float* want = b.view.vertices + size_t(source) * size_t(b.view.floatsPerVertex);
            const float* got = merged.vertices.data() + size_t(indices[a.view.indexCount + i]) * size_t(f);
            if (std::memcmp(want, got, 3 * sizeof(float)) != 0) std::abort();
        }
    } else if (merged.IndexCount() || !merged.vertices.empty()) {
        std::abort();
    }
    return 0;
}
