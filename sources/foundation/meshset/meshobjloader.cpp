// Reading OBJ files into the mesh records: positions and triangles, per-vertex normals
// packed beside each position, and the bounding box and counts.
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <lz4hc.h>
#include <tiny_obj_loader.h>

#include "foundation/meshset/meshmanager.h"
#include "foundation/meshset/vertexnormals.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/dbvalues.h"

namespace {

constexpr int32_t k_floatsPerVertex = 4;  // x, y, z, packed normal

std::vector<uint8_t> Compress(const void* data, size_t size) {
    if (size == 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(size))));
    const int written = LZ4_compress_HC(static_cast<const char*>(data), reinterpret_cast<char*>(out.data()),
                                        static_cast<int>(size), static_cast<int>(out.size()), 9);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

float PackNormal(const glm::vec3& normal) {
    const glm::vec3 n = glm::length(normal) > 0.0f ? glm::normalize(normal) : glm::vec3(0.0f);
    const int8_t bytes[4] = {static_cast<int8_t>(std::floor(n.x * 127.0f)), static_cast<int8_t>(std::floor(n.y * 127.0f)),
                             static_cast<int8_t>(std::floor(n.z * 127.0f)), 0};
    float packed;
    std::memcpy(&packed, bytes, sizeof(packed));
    return packed;
}

}  // namespace

bool MeshManager::LoadOBJ(const std::filesystem::path& path, const std::string& name, ProjectIO::DBAccessor& db) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    const std::string folder = path.parent_path().string() + "/";
    const bool loaded = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.string().c_str(), folder.c_str(), true);
    if (!loaded || !error.empty()) {
        Print(LogWarning, "Error reading OBJ file: %s ; %s", name.c_str(), error.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        if (!loaded) return false;
    }
    const size_t vertexCount = attrib.vertices.size() / 3;
    std::vector<uint32_t> indices;
    for (const tinyobj::shape_t& shape : shapes) {
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            if (index.vertex_index < 0 || static_cast<size_t>(index.vertex_index) >= vertexCount) {
                Print(LogWarning, "Error reading OBJ file: %s ; a face names vertex %d of %zu", name.c_str(),
                      index.vertex_index + 1, vertexCount);
                PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
                return false;
            }
            indices.push_back(static_cast<uint32_t>(index.vertex_index));
        }
    }
    indices.resize(indices.size() - indices.size() % 3);
    std::vector<glm::vec3> positions(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
        positions[v] = glm::vec3(attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]);
    return StoreTriangleMesh(name, positions, indices, db);
}

bool MeshManager::StoreTriangleMesh(const std::string& name, const std::vector<glm::vec3>& positions,
                                    const std::vector<uint32_t>& indices, ProjectIO::DBAccessor& db) {
    const size_t vertexCount = positions.size();
    if (vertexCount > static_cast<size_t>(INT32_MAX / (k_floatsPerVertex * 4)) || indices.size() > static_cast<size_t>(INT32_MAX / 4)) {
        Print(LogWarning, "Mesh %s is too large to store", name.c_str());
        return false;
    }
    for (uint32_t index : indices) {
        if (index >= vertexCount) {
            Print(LogWarning, "Mesh %s names vertex %u of %zu", name.c_str(), index, vertexCount);
            return false;
        }
    }
    auto position = [&](size_t v) { return positions[v]; };
    const std::vector<glm::vec3> normals = AccumulateVertexNormals(positions, indices.data(), indices.size());
    std::vector<float> vertices(vertexCount * k_floatsPerVertex);
    glm::vec3 boxMin(0.0f), boxMax(0.0f);
    for (size_t v = 0; v < vertexCount; ++v) {
        const glm::vec3 p = position(v);
        vertices[v * 4 + 0] = p.x;
        vertices[v * 4 + 1] = p.y;
        vertices[v * 4 + 2] = p.z;
        vertices[v * 4 + 3] = PackNormal(normals[v]);
        boxMin = v == 0 ? p : glm::min(boxMin, p);
        boxMax = v == 0 ? p : glm::max(boxMax, p);
    }
    // 16-bit indices only when every index fits them.
    const bool narrow = indices.size() < 65535 && vertexCount <= 65536;
    std::vector<uint8_t> indexBytes(indices.size() * (narrow ? 2 : 4));
    for (size_t i = 0; i < indices.size(); ++i) {
        if (narrow) {
            const uint16_t value = static_cast<uint16_t>(indices[i]);
            std::memcpy(indexBytes.data() + 2 * i, &value, 2);
        } else {
            std::memcpy(indexBytes.data() + 4 * i, &indices[i], 4);
        }
    }
    ProjectIO::MeshDataRecord record;
    record.bytesA = Compress(vertices.data(), vertices.size() * sizeof(float));
    record.valuesA = {static_cast<int32_t>(vertices.size() * sizeof(float)), k_floatsPerVertex};
    record.bytesB = Compress(indexBytes.data(), indexBytes.size());
    record.valuesB = {static_cast<int32_t>(indexBytes.size()), narrow ? 2 : 4};
    record.floats = {boxMin.x, boxMin.y, boxMin.z, boxMax.x, boxMax.y, boxMax.z};
    return db.WriteExperimentValue("meshes::" + name, record) &&
           db.WriteExperimentValue("meshBoundingBoxes::" + name, ProjectIO::Box{boxMin, boxMax}) &&
           db.WriteExperimentValue("meshMeta::" + name, std::array<int32_t, 2>{static_cast<int32_t>(vertexCount),
                                                                              static_cast<int32_t>(indices.size() / 3)});
}
