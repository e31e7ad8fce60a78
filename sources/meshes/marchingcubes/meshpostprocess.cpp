// What happens to a merged mesh before it becomes a surface mesh: smoothing, packed normals,
// the voxel-to-space transform and the split into connected components.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "meshes/marchingcubes/marchingcubes.h"
#include "meshes/marchingcubes/parallelfor.h"

namespace MarchingCubes {

namespace {

// Reads three indices from t * 3 without a bound of its own, so `t` has to be below TriangleCount.
// An index is checked against the vertex array itself, not against `vertexCount`.
bool IsValidTriangle(const MeshData& mesh, size_t t) {
    for (size_t k = 0; k < 3; ++k) {
        if (mesh.indices[t * 3 + k] >= mesh.vertices.size()) return false;
    }
    return true;
}

// The smaller of the stated count and what the index array can hold, so that a count set too high
// never leads past `indices`: 7 indices give at most 2 triangles.
size_t TriangleCount(const MeshData& mesh) {
    return size_t(std::min<uint64_t>(mesh.triangleCount, mesh.indices.size() / 3));
}

// Distinct neighbours of every vertex, sorted, as offsets into one list.
void BuildAdjacency(const MeshData& mesh, std::vector<size_t>& first, std::vector<int64_t>& neighbours) {
    const size_t n = mesh.vertices.size();
    std::vector<size_t> counts(n + 1, 0);
    const size_t triangles = TriangleCount(mesh);
    // Two entries a corner, repeats included, is an upper bound. The filling loop below must skip
    // exactly the same triangles, or its cursors would run into the next vertex's entries.
    for (size_t t = 0; t < triangles; ++t)
        if (IsValidTriangle(mesh, t))
            for (size_t k = 0; k < 3; ++k) counts[size_t(mesh.indices[t * 3 + k])] += 2;
    first.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) first[i + 1] = first[i] + counts[i];
    neighbours.assign(first[n], 0);
    std::vector<size_t> fill(first.begin(), first.end() - 1);
    for (size_t t = 0; t < triangles; ++t) {
        if (!IsValidTriangle(mesh, t)) continue;
        const uint32_t* v = mesh.indices.data() + t * 3;
        for (size_t k = 0; k < 3; ++k) {
            const size_t self = size_t(v[k]);
            // An edge between two triangles is entered once by each: a vertex inside a closed fan
            // of 6 triangles gets 12 entries, of which 6 remain after the sort.
            neighbours[fill[self]++] = v[(k + 1) % 3];
            neighbours[fill[self]++] = v[(k + 2) % 3];
        }
    }
    // Sort and drop repeats in place, then close the gaps.
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto begin = neighbours.begin() + std::ptrdiff_t(first[i]);
        const auto end = neighbours.begin() + std::ptrdiff_t(first[i + 1]);
        std::sort(begin, end);
        const auto last = std::unique(begin, end);
        const size_t count = size_t(last - begin);
        // `out` never passes the old `first[i]`, so moving forward overwrites only entries already
        // dealt with. With 4 entries each for two vertices, and 3 and 2 of them distinct, the
        // second list moves from 4 to 3 and `first` becomes 0, 3, 5.
        std::move(begin, last, neighbours.begin() + std::ptrdiff_t(out));
        first[i] = out;
        out += count;
    }
    first[n] = out;
    neighbours.resize(out);
}

}  // namespace

// Each pass replaces a vertex by the mean of itself and its neighbours. All four components are
// averaged, so this has to run before ComputeNormals, whose packed bytes in w would not survive
// arithmetic. The bounds are not touched.
void SmoothMesh(MeshData& mesh, int iterations) {
    if (iterations <= 0 || mesh.vertices.empty()) return;
    std::vector<size_t> first;
    std::vector<int64_t> neighbours;
    BuildAdjacency(mesh, first, neighbours);
    UnsetVector<glm::vec4> current = mesh.vertices, next(current.size());
    for (int pass = 0; pass < iterations; ++pass) {
        for (size_t i = 0; i < current.size(); ++i) {
            glm::vec4 sum = current[i];
            for (size_t k = first[i]; k < first[i + 1]; ++k) sum += current[size_t(neighbours[k])];
            // The vertex counts once itself: x = 0 with neighbours at 3 and 6 becomes 9 / 3 = 3.
            // One without neighbours is divided by 1 and stays where it is.
            next[i] = sum / float(first[i + 1] - first[i] + 1);
        }
        current.swap(next);
    }
    mesh.vertices.swap(current);
}

// Big meshes share these steps out; below this many triangles one thread does them.
constexpr size_t k_parallelTriangles = 200000;

size_t ThreadsFor(size_t triangles) { return triangles < k_parallelTriangles ? 1 : UsableThreads(); }

// Leaves a vertex normal in each w as three signed bytes, x lowest. The cross products are summed
// at their full length, twice the triangle's area, so larger triangles weigh more.
void ComputeNormals(MeshData& mesh) {
    const size_t vertices = mesh.vertices.size();
    UnsetVector<glm::vec3> sums(vertices);
    const size_t triangles = TriangleCount(mesh);
    // Each part owns a range of vertices and sums, over the triangles in order, the normals of
    // those that touch it: every vertex's sum is added up in triangle order, as on one thread,
    // and no two parts write the same vertex. A part passes over the chunks of triangles whose
    // vertex numbers all lie outside its range: a merged mesh's triangles come block by block
    // and its vertices plane by plane, so that a chunk touches the vertices of a few planes and
    // each triangle is read by about one part, not by every part.
    const size_t threads = ThreadsFor(triangles);
    const size_t parts = threads == 1 ? 1 : threads * 4;
    constexpr size_t k_chunk = 4096, k_chunksPerItem = 64;
    const size_t chunks = (triangles + k_chunk - 1) / k_chunk;
    // With a single part the spans stay empty: the pass that fills them gets no items and no chunk
    // is skipped later.
    std::vector<std::pair<uint32_t, uint32_t>> spans(parts > 1 ? chunks : 0);
    WorkTeam team(threads);
    team.For(spans.empty() ? 0 : (chunks + k_chunksPerItem - 1) / k_chunksPerItem, [&](size_t item) {
        for (size_t chunk = item * k_chunksPerItem; chunk < std::min(chunks, (item + 1) * k_chunksPerItem); ++chunk) {
            const uint32_t* v = mesh.indices.data() + chunk * k_chunk * 3;
            const uint32_t* end = mesh.indices.data() + std::min(triangles, (chunk + 1) * k_chunk) * 3;
            // Both ends are inclusive. An index beyond the vertices only widens the span, which
            // costs time but loses no triangle.
            uint32_t low = UINT32_MAX, high = 0;
            for (; v < end; ++v) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }
            spans[chunk] = {low, high};
        }
    });
    team.For(parts, [&](size_t p) {
        // Neighbouring parts compute the same bound, so the half-open ranges leave no gap: 10
        // vertices in 4 parts give 0-2, 2-5, 5-7 and 7-10.
        const size_t low = vertices * p / parts, high = vertices * (p + 1) / parts;
        std::fill(sums.begin() + std::ptrdiff_t(low), sums.begin() + std::ptrdiff_t(high), glm::vec3(0.0f));
        for (size_t chunk = 0; chunk < chunks; ++chunk) {
            if (!spans.empty() && (spans[chunk].second < low || spans[chunk].first >= high)) continue;
            const size_t end = std::min(triangles, (chunk + 1) * k_chunk);
            const uint32_t* v = mesh.indices.data() + chunk * k_chunk * 3;
            for (size_t t = chunk * k_chunk; t < end; ++t, v += 3) {
                const bool in0 = v[0] >= low && v[0] < high, in1 = v[1] >= low && v[1] < high,
                           in2 = v[2] >= low && v[2] < high;
                // One corner in the range says nothing about the other two, so the triangle is
                // validated before its positions are read.
                if (!(in0 || in1 || in2) || !IsValidTriangle(mesh, t)) continue;
                // Only x, y and z may be used here: another part may already be writing the w of
                // these vertices.
                const glm::vec3 a(mesh.vertices[v[0]]), b(mesh.vertices[v[1]]), c(mesh.vertices[v[2]]);
                const glm::vec3 n = glm::cross(a - c, b - c);
                if (in0) sums[v[0]] += n;
                if (in1) sums[v[1]] += n;
                if (in2) sums[v[2]] += n;
            }
        }
        for (size_t i = low; i < high; ++i) {
            const float length = glm::length(sums[i]);
            uint32_t packed = 0;
            // A vertex without triangles, or whose normals cancel out or overflow, keeps 0 in all
            // bytes instead of dividing by zero or infinity.
            if (length > 0.0f && std::isfinite(length)) {
                const glm::vec3 n = 127.0f * sums[i] / length;
                for (int k = 0; k < 3; ++k) {
                    const int8_t byte = int8_t(std::clamp(std::floor(n[k]), -127.0f, 127.0f));
                    // Going through uint8_t stops a negative byte from spreading its sign over the
                    // higher ones. The normal (0, 0, -1) gives -127, byte 0x81, and so 0x00810000.
                    packed |= uint32_t(uint8_t(byte)) << (8 * k);
                }
            }
            float w;
            // The bits are copied, not converted: w is a container from here on and must be passed
            // along unchanged.
            std::memcpy(&w, &packed, sizeof(w));
            mesh.vertices[i].w = w;
        }
    });
}

// Moves positions by an affine matrix; q.w is dropped without a division. The vertex's w is kept,
// so a normal packed earlier stays in the axes it was computed in.
void TransformMesh(MeshData& mesh, const glm::mat4& matrix, bool updateBounds) {
    const size_t vertices = mesh.vertices.size();
    // A closed mesh has about two triangles per vertex, so the work is shared out from 100000
    // vertices on.
    const size_t threads = ThreadsFor(vertices * 2);
    // Every share starts from the present bounds, so the box can grow but not shrink; for a fresh
    // box the caller must reset it first.
    std::vector<glm::vec3> lows(threads, mesh.boundsMin), highs(threads, mesh.boundsMax);
    ParallelFor(threads, threads, [&](size_t p) {
        glm::vec3 low = lows[p], high = highs[p];
        for (size_t i = vertices * p / threads; i < vertices * (p + 1) / threads; ++i) {
            glm::vec4& v = mesh.vertices[i];
            const glm::vec4 q = matrix * glm::vec4(v.x, v.y, v.z, 1.0f);
            v = glm::vec4(q.x, q.y, q.z, v.w);
            low = glm::min(low, glm::vec3(q));
            high = glm::max(high, glm::vec3(q));
        }
        lows[p] = low;
        highs[p] = high;
    });
    if (!updateBounds) return;
    for (size_t p = 0; p < threads; ++p) {
        mesh.boundsMin = glm::min(mesh.boundsMin, lows[p]);
        mesh.boundsMax = glm::max(mesh.boundsMax, highs[p]);
    }
}

// Needs the results of FindComponents; without them the list is empty. The meshes come in the
// order of `componentRoots`, and triangles of components not listed there are dropped.
std::vector<std::shared_ptr<MeshData>> SplitComponents(const MeshData& mesh) {
    std::vector<std::shared_ptr<MeshData>> parts;
    const size_t kept = std::min({size_t(mesh.componentCount), mesh.componentRoots.size(),
                                  mesh.componentVertexCounts.size(), mesh.componentTriangleCounts.size()});
    const size_t triangles = std::min(TriangleCount(mesh), mesh.triangleComponents.size());
    if (kept == 0 || triangles == 0) return parts;
    // Component of each root vertex, -1 for the dropped ones.
    std::vector<int64_t> componentOf(mesh.vertices.size(), -1);
    for (size_t k = 0; k < kept; ++k) {
        const uint64_t root = mesh.componentRoots[k];
        if (root >= mesh.vertices.size()) continue;
        componentOf[size_t(root)] = int64_t(k);
        auto part = std::make_shared<MeshData>();
        part->vertices.resize(size_t(mesh.componentVertexCounts[k]));
        part->indices.resize(size_t(mesh.componentTriangleCounts[k]) * 3);
        parts.push_back(part);
    }
    // A root outside the vertices was skipped above, after which positions in `parts` would no
    // longer match the component numbers: nothing is returned then.
    if (parts.size() != kept) return {};
    // One table serves all components, since triangles that share a vertex always belong to the
    // same one.
    std::vector<int64_t> local(mesh.vertices.size(), -1);
    for (size_t t = 0; t < triangles; ++t) {
        const int64_t root = mesh.triangleComponents[t];
        if (root < 0 || uint64_t(root) >= componentOf.size() || componentOf[size_t(root)] < 0) continue;
        if (!IsValidTriangle(mesh, t)) continue;
        MeshData& part = *parts[size_t(componentOf[size_t(root)])];
        if ((part.triangleCount + 1) * 3 > part.indices.size()) continue;
        for (size_t k = 0; k < 3; ++k) {
            const size_t v = size_t(mesh.indices[t * 3 + k]);
            // Vertices are numbered by first use within their part: triangle (40, 12, 77) becomes
            // (0, 1, 2), and a following (12, 40, 90) becomes (1, 0, 3).
            if (local[v] < 0) {
                if (part.vertexCount >= part.vertices.size()) part.vertices.resize(size_t(part.vertexCount) + 1);
                local[v] = int64_t(part.vertexCount);
                part.vertices[size_t(part.vertexCount)] = mesh.vertices[v];
                part.boundsMin = glm::min(part.boundsMin, glm::vec3(mesh.vertices[v]));
                part.boundsMax = glm::max(part.boundsMax, glm::vec3(mesh.vertices[v]));
                ++part.vertexCount;
            }
            part.indices[size_t(part.triangleCount) * 3 + k] = uint32_t(local[v]);
        }
        ++part.triangleCount;
    }
    // Triangles that named no vertex were left out: the arrays end where the counts do.
    for (const auto& part : parts) {
        part->vertices.resize(size_t(part->vertexCount));
        part->indices.resize(size_t(part->triangleCount) * 3);
    }
    return parts;
}

}  // namespace MarchingCubes
