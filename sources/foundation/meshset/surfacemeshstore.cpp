// Writing a surface mesh into the project database: the geometry record, its box, its
// counts and its colour, and the material texture record.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <lz4.h>

#include "foundation/meshset/surfacemesh.h"
#include "kzframework/kzassert.h"
#include "projectfileio/dbaccessor.h"

namespace {

// Exact comparison: a matrix that differs from identity by a rounding error still takes the path
// that rewrites the vertices.
bool IsIdentity(const glm::mat4& m) { return m == glm::mat4(1.0f); }

// Encoding runs before the deletes, so geometry that cannot be encoded leaves the stored records
// untouched.
bool WriteRecords(ProjectIO::DBAccessor& db, const std::string& name, const MeshRecords::Geometry& geometry) {
    ProjectIO::MeshDataRecord record;
    std::string error;
    if (!MeshRecords::Encode(geometry, record, error)) {
        Print(LogError, "Mesh %s was not saved: %s", name.c_str(), error.c_str());
        return false;
    }
    // Vertex count first, then triangles: 36 indices are stored as 12.
    const std::array<int32_t, 2> meta{geometry.VertexCount(), geometry.IndexCount() / 3};
    db.Delete(MeshRecords::k_meshes + name);
    db.Delete(MeshRecords::k_boxes + name);
    const bool ok = db.WriteExperimentValue(MeshRecords::k_meshes + name, record) &&
                    db.WriteExperimentValue(MeshRecords::k_boxes + name, ProjectIO::Box{geometry.boxMin, geometry.boxMax}) &&
                    db.WriteExperimentValue(MeshRecords::k_meta + name, meta);
    if (!ok) Print(LogError, "Mesh %s could not be written to the project", name.c_str());
    return ok;
}

// Each storing method calls this before it builds or writes anything. The log line shows at most
// 40 characters of the name.
bool CheckName(const std::string& name) {
    std::string why;
    if (MeshRecords::IsStorableName(name, &why)) return true;
    Print(LogWarning, "Mesh \"%.40s...\" was not saved: %s", name.c_str(), why.c_str());
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    return false;
}

}  // namespace

// The arrays are copied by value, so SaveToProject can transform the result while the mesh keeps
// its own vertices.
MeshRecords::Geometry SurfaceMesh::CopyGeometry() const {
    MeshRecords::Geometry geometry;
    geometry.floatsPerVertex = m_floatsPerVertex;
    geometry.vertices = m_vertices;
    geometry.indices16 = m_indices16;
    geometry.indices32 = m_indices32;
    geometry.boxMin = m_boxMin;
    geometry.boxMax = m_boxMax;
    return geometry;
}

// The copy is taken after BuildVertices has succeeded, so the records hold the mesh's arrays as
// that call left them.
bool SurfaceMesh::StoreGeometry(ProjectIO::DBAccessor& db, const std::vector<glm::vec3>& positions,
                                const std::vector<uint8_t>& colours, const std::vector<glm::vec2>& texCoords,
                                const std::vector<uint8_t>& materialIds) {
    if (!CheckName(m_name)) return false;
    std::string error;
    if (!BuildVertices(positions, colours, texCoords, materialIds, error)) {
        Print(LogWarning, "Mesh %s was not saved: %s", m_name.c_str(), error.c_str());
        return false;
    }
    return WriteRecords(db, m_name, CopyGeometry());
}

// Stores the mesh as seen through the transform, changing only the copy. The colour is written
// last, and only if the geometry records went through.
bool SurfaceMesh::SaveToProject(ProjectIO::DBAccessor& db, const glm::vec3& colour, const glm::mat4& transform) {
    if (!CheckName(m_name)) return false;
    MeshRecords::Geometry geometry = CopyGeometry();
    if (!IsIdentity(transform)) {
        const size_t f = size_t(m_floatsPerVertex);
        // Dropping the fourth column keeps the translation out of the normals.
        const glm::mat3 normalMatrix(transform);
        // An inverted box, so that the first vertex sets both corners.
        geometry.boxMin = glm::vec3(FLT_MAX);
        geometry.boxMax = glm::vec3(-FLT_MAX);
        // Visits whole vertices only: 20 floats at 7 per vertex give two passes, and the last 6
        // floats are left alone.
        for (size_t v = 0; (v + 1) * f <= geometry.vertices.size(); ++v) {
            float* p = &geometry.vertices[v * f];
            const glm::vec3 moved = glm::vec3(transform * glm::vec4(p[0], p[1], p[2], 1.0f));
            p[0] = moved.x, p[1] = moved.y, p[2] = moved.z;
            geometry.boxMin = glm::min(geometry.boxMin, moved);
            geometry.boxMax = glm::max(geometry.boxMax, moved);
            int8_t bytes[4];
            // The fourth float is four packed signed bytes, not a number, so it is moved with
            // memcpy. The fourth byte goes back unchanged.
            std::memcpy(bytes, &p[3], 4);
            glm::vec3 n = normalMatrix * glm::vec3(bytes[0], bytes[1], bytes[2]);
            const float length = glm::length(n);
            // Rescaled to length 127 so that each component fits a signed byte: (60, 0, 80) has
            // length 100 and becomes (76.2, 0, 101.6), stored as (76, 0, 101). A zero normal stays
            // zero instead of being divided by its length.
            n = length > 0.0f ? n / length * 127.0f : glm::vec3(0.0f);
            bytes[0] = int8_t(n.x), bytes[1] = int8_t(n.y), bytes[2] = int8_t(n.z);
            std::memcpy(&p[3], bytes, 4);
        }
    }
    if (!WriteRecords(db, m_name, geometry)) return false;
    return db.WriteExperimentValue(MeshRecords::k_colors + m_name, colour);
}

bool SurfaceMesh::StoreMaterialTexture(const MeshRecords::MaterialImage& image, ProjectIO::DBAccessor& db) {
    if (!CheckName(m_name)) return false;
    const size_t length = image.pixels.size();
    // LZ4 takes its sizes as int; this limit is what makes the int casts below hold the full
    // length.
    if (length == 0 || length > size_t(LZ4_MAX_INPUT_SIZE)) {
        Print(LogWarning, "The material texture of %s is empty or too large to store", m_name.c_str());
        return false;
    }
    std::vector<uint8_t> compressed(static_cast<size_t>(LZ4_compressBound(int(length))));
    const int written = LZ4_compress_default(reinterpret_cast<const char*>(image.pixels.data()),
                                             reinterpret_cast<char*>(compressed.data()), int(length), int(compressed.size()));
    ProjectIO::MeshMaterialRecord record;
    record.dataType = image.dataType;
    record.size = {image.width, image.height, image.depth};
    // The eight-byte header holds the compressed size, or -1 for raw pixels, then the original
    // size. 1000 bytes packed into 400 give {400, 1000} and 400 bytes of data; if packing fails or
    // saves nothing, {-1, 1000} is followed by the pixels themselves.
    int32_t header[2] = {-1, int32_t(length)};
    const bool shrunk = written > 0 && size_t(written) < length;
    if (shrunk) header[0] = written;
    Print(LogInfo, shrunk ? "Material texture compressed" : "Compression not required");
    record.textureBytes.resize(8);
    std::memcpy(record.textureBytes.data(), header, 8);
    if (shrunk)
        record.textureBytes.insert(record.textureBytes.end(), compressed.begin(), compressed.begin() + written);
    else
        record.textureBytes.insert(record.textureBytes.end(), image.pixels.begin(), image.pixels.end());
    // The old record is removed only once the new one is fully assembled.
    db.Delete(MeshRecords::k_materials + m_name);
    if (!db.WriteExperimentValue(MeshRecords::k_materials + m_name, record)) return false;
    Print(LogInfo, "All materials saved in project data.");
    return true;
}
