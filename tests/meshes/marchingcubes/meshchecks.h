#pragma once
// Generated masks and the topology checks the marching-cubes tests share.
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "meshes/marchingcubes/marchingcubes.h"
#include "voxels/raster.h"

namespace MeshChecks {

using VoxelTest = std::function<uint16_t(int x, int y, int z)>;

// A raster of `size` whose voxels hold value(x, y, z): bytes for R8, 16-bit labels for R16.
inline Raster MakeVolume(Raster::DataType type, const glm::ivec3& size, const VoxelTest& value) {
    Raster r = Raster::ConstructEmpty(type, size);
    const size_t b = r.GetBytesPerVoxel();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const uint16_t v = value(x, y, z);
                if (b == 1) {
                    r.GetScanLinePtr(y, z)[x] = uint8_t(v);
                } else {
                    std::memcpy(r.GetScanLinePtr(y, z) + size_t(x) * b, &v, 2);
                }
            }
    return r;
}

inline VoxelTest Ball(const glm::vec3& centre, float radius, uint16_t inside = 1) {
    return [=](int x, int y, int z) -> uint16_t {
        return glm::length(glm::vec3(x, y, z) + 0.5f - centre) <= radius ? inside : 0;
    };
}

// Marches `volume` (whose size is the global grid) as blocks of `block` voxels, each with its
// one-voxel +x, +y, +z border copied from the volume (zero beyond it).
inline bool MarchInBlocks(const Raster& volume, const glm::ivec3& block, MarchingCubes::MeshBlockResults& results,
                          const std::vector<uint16_t>* labels = nullptr) {
    const glm::ivec3 dims = volume.GetSize();
    for (int z = 0; z < dims.z; z += block.z)
        for (int y = 0; y < dims.y; y += block.y)
            for (int x = 0; x < dims.x; x += block.x) {
                const glm::ivec3 at(x, y, z);
                const glm::ivec3 size = glm::min(block, dims - at);
                Raster raster = Raster::ConstructEmpty(volume.GetDataType(), size + 1);
                raster.Place(volume.Crop(at, glm::min(size + 1, dims - at)), glm::ivec3(0));
                const MarchingCubes::CubeBox box{0, 0, 0, size.x, size.y, size.z};
                const bool ok = labels ? MarchingCubes::MarchBlockLabels(raster, box, *labels, at, dims, results)
                                       : MarchingCubes::MarchBlock(raster, box, at, dims, results, 0);
                if (!ok) return false;
            }
    return true;
}

struct Topology {
    bool closed = false;    // every edge is used once in each direction
    size_t duplicatePositions = 0;
    int64_t euler = 0;      // V - E + F
    size_t edges = 0;
};

inline Topology Inspect(const MarchingCubes::MeshData& mesh) {
    Topology t;
    std::map<std::pair<int64_t, int64_t>, int> directed;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        for (size_t k = 0; k < 3; ++k) ++directed[{mesh.indices[i + k], mesh.indices[i + (k + 1) % 3]}];
    t.closed = !directed.empty();
    std::set<std::pair<int64_t, int64_t>> undirected;
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1) t.closed = false;
        undirected.insert({std::min(edge.first, edge.second), std::max(edge.first, edge.second)});
    }
    t.edges = undirected.size();
    std::set<std::array<float, 3>> positions;
    for (const glm::vec4& v : mesh.vertices) positions.insert({v.x, v.y, v.z});
    t.duplicatePositions = mesh.vertices.size() - positions.size();
    t.euler = int64_t(mesh.vertexCount) - int64_t(t.edges) + int64_t(mesh.triangleCount);
    return t;
}

// The triangles as position triples, each rotated to start at its least corner: equal sets mean
// the same surface whatever the vertex and triangle order.
inline std::multiset<std::array<float, 9>> TriangleSet(const MarchingCubes::MeshData& mesh) {
    std::multiset<std::array<float, 9>> set;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        std::array<std::array<float, 3>, 3> c;
        for (size_t k = 0; k < 3; ++k) {
            const glm::vec4& v = mesh.vertices[size_t(mesh.indices[i + k])];
            c[k] = {v.x, v.y, v.z};
        }
        size_t first = 0;
        for (size_t k = 1; k < 3; ++k)
            if (c[k] < c[first]) first = k;
        std::array<float, 9> key;
        for (size_t k = 0; k < 3; ++k)
            for (size_t a = 0; a < 3; ++a) key[k * 3 + a] = c[(first + k) % 3][a];
        set.insert(key);
    }
    return set;
}

// The volume a closed mesh encloses (divergence theorem); positive when it faces outwards.
inline double EnclosedVolume(const MarchingCubes::MeshData& mesh) {
    double volume = 0.0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const glm::dvec3 a(mesh.vertices[size_t(mesh.indices[i])]), b(mesh.vertices[size_t(mesh.indices[i + 1])]),
            c(mesh.vertices[size_t(mesh.indices[i + 2])]);
        volume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return volume;
}

}  // namespace MeshChecks
