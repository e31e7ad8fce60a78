// Writing a surface mesh into the project database: the geometry record, its box, its
// counts and its colour (one writer for all of them), and the material texture record.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <lz4.h>

#include "meshes/meshset/surfacemesh.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordhelpers.h"

namespace {

// Exact comparison: a matrix off by a rounding error takes the transforming path.
bool IsIdentity(const glm::mat4& m) { return m == glm::mat4(1.0f); }

// The public save methods call this before any other work, so a refused name leaves mesh and
// database untouched. The log shows at most 40 characters of the name.
bool CheckName(const std::string& name) {
    std::string why;
    if (MeshRecords::IsStorableName(name, &why)) return true;
    Print(LogWarning, "Mesh \"%.40s...\" was not saved: %s", name.c_str(), why.c_str());
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    return false;
}

// Positions become transform · (x, y, z, 1) and the box theirs; the normal bytes turn with the
// upper-left 3x3 part and stay unit length times 127 (truncated); byte 3 stays.
void TransformGeometry(MeshRecords::Geometry& geometry, const glm::mat4& transform) {
    // Needs at least four floats per vertex, since p[3] holds the normal bytes.
    const size_t f = size_t(geometry.floatsPerVertex);
    const glm::mat3 normalMatrix(transform);
    // The box starts inside out so that the first vertex sets both corners. Without vertices it
    // stays that way.
    geometry.boxMin = glm::vec3(FLT_MAX);
    geometry.boxMax = glm::vec3(-FLT_MAX);
    for (size_t v = 0; (v + 1) * f <= geometry.vertices.size(); ++v) {
        float* p = &geometry.vertices[v * f];
        const glm::vec3 moved = glm::vec3(transform * glm::vec4(p[0], p[1], p[2], 1.0f));
        p[0] = moved.x, p[1] = moved.y, p[2] = moved.z;
        geometry.boxMin = glm::min(geometry.boxMin, moved);
        geometry.boxMax = glm::max(geometry.boxMax, moved);
        int8_t bytes[4];
        // The fourth float is really four packed bytes, so it is copied as raw memory and never
        // handled as a number.
        std::memcpy(bytes, &p[3], 4);
        glm::vec3 n = normalMatrix * glm::vec3(bytes[0], bytes[1], bytes[2]);
        const float length = glm::length(n);
        // A direction of (1, 1, 0) gives 89.8 per component, stored as 89. A zero normal stays
        // zero instead of being divided by its length.
        n = length > 0.0f ? n / length * 127.0f : glm::vec3(0.0f);
        bytes[0] = int8_t(n.x), bytes[1] = int8_t(n.y), bytes[2] = int8_t(n.z);
        std::memcpy(&p[3], bytes, 4);
    }
}

// The geometry, box and meta records, and the colour record when a colour is given, in one
// atomic write: the geometry's stored bytes go to the database as they were built.
bool WriteRecords(ProjectIO::DBAccessor& db, const std::string& name, const MeshRecords::GeometryView& geometry,
                  const glm::vec3* colour) {
    MeshRecords::StoredRecord stored;
    std::string error;
    if (!MeshRecords::EncodeStored(geometry, stored, error)) {
        Print(LogError, "Mesh %s was not saved: %s", name.c_str(), error.c_str());
        return false;
    }
    std::string meshKey, partsKey, boxKey, metaKey, colourKey, box, meta, colourBytes;
    // The keys are all made before anything is written, the colour key even when no colour is
    // given, so one failure stops the whole save.
    if (!db.MakeExperimentKey(MeshRecords::k_meshes + name, meshKey) ||
        !db.MakeExperimentKey(MeshRecords::k_parts + name, partsKey) ||
        !db.MakeExperimentKey(MeshRecords::k_boxes + name, boxKey) ||
        !db.MakeExperimentKey(MeshRecords::k_meta + name, metaKey) ||
        !db.MakeExperimentKey(MeshRecords::k_colors + name, colourKey))
        return false;
    using DB = ProjectIO::DBAccessor;
    // The meta record holds the vertex count and the triangle count: 36 indices are stored as 12.
    bool ok = DB::Serialise(ProjectIO::Box{geometry.boxMin, geometry.boxMax}, box) &&
              DB::Serialise(std::array<int32_t, 2>{geometry.VertexCount(), geometry.IndexCount() / 3}, meta) &&
              (!colour || DB::Serialise(*colour, colourBytes));
    // The entries only view the local strings and the encoded geometry, which must therefore stay
    // alive and unchanged until PutAll returns.
    std::vector<std::pair<std::string, std::string_view>> entries = {
        {meshKey, stored.View()}, {partsKey, stored.parts}, {boxKey, box}, {metaKey, meta}};
    // Without a colour no entry for it is passed, so PutAll is not asked to touch a colour stored
    // earlier.
    if (colour) entries.emplace_back(colourKey, colourBytes);
    ok = ok && db.PutAll(entries);
    if (!ok) Print(LogError, "Mesh %s could not be written to the project", name.c_str());
    return ok;
}

}  // namespace

// Built from pointers into the mesh's own vectors, so it must be used before those are changed or
// released.
MeshRecords::GeometryView SurfaceMesh::OwnGeometry() const {
    return {m_floatsPerVertex, m_vertices.data(), m_vertices.size(), m_indices16.data(), m_indices16.size(),
            m_indices32.data(), m_indices32.size(), m_boxMin, m_boxMax};
}

// A full copy of the arrays, so that a transform can be applied without altering the mesh.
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

// Fills the mesh's own arrays through BuildVertices and then writes from them, so the geometry is
// still in memory afterwards. No colour record is written.
bool SurfaceMesh::BuildAndSave(ProjectIO::DBAccessor& db, const std::vector<glm::vec3>& positions,
                               const std::vector<uint8_t>& colours, const std::vector<glm::vec2>& texCoords,
                               const std::vector<uint8_t>& materialIds) {
    if (!CheckName(m_name)) return false;
    std::string error;
    if (!BuildVertices(positions, colours, texCoords, materialIds, error)) {
        Print(LogWarning, "Mesh %s was not saved: %s", m_name.c_str(), error.c_str());
        return false;
    }
    return WriteRecords(db, m_name, OwnGeometry(), nullptr);
}

// The given box is used only with an identity transform. With any other, the box is recomputed
// from the moved vertices and boxMin and boxMax are ignored.
bool SurfaceMesh::SaveToDatabase(ProjectIO::DBAccessor& db, const glm::vec3& boxMin, const glm::vec3& boxMax,
                                 const glm::vec3& colour, const glm::mat4& transform) {
    if (!CheckName(m_name)) return false;
    if (!IsIdentity(transform)) {
        MeshRecords::Geometry geometry = CopyGeometry();
        TransformGeometry(geometry, transform);
        return WriteRecords(db, m_name, MeshRecords::GeometryView::Of(geometry), &colour);
    }
    // Stored as they are: written straight from the mesh's arrays.
    MeshRecords::GeometryView geometry = OwnGeometry();
    geometry.boxMin = boxMin;
    geometry.boxMax = boxMax;
    return WriteRecords(db, m_name, geometry, &colour);
}

// Frees the arrays only after a successful save with an identity transform. After a transformed
// save they still hold the untransformed geometry, which differs from the stored one, and are
// kept.
bool SurfaceMesh::Save(ProjectIO::DBAccessor& db, const glm::vec3& colour, const glm::mat4& transform) {
    if (!SaveToDatabase(db, m_boxMin, m_boxMax, colour, transform)) return false;
    if (IsIdentity(transform)) ReleaseGeometry();
    return true;
}

void SurfaceMesh::TransformGeometryInPlace(const glm::mat4& transform) {
    // Without vertices TransformGeometry would return an inside-out box, so the mesh's own box is
    // left alone.
    if (IsIdentity(transform) || m_vertices.empty()) return;
    MeshRecords::Geometry geometry = CopyGeometry();
    TransformGeometry(geometry, transform);
    // Only vertices and box are put back; a transform does not change which vertices form a
    // triangle.
    SetVertices(std::move(geometry.vertices), geometry.floatsPerVertex);
    SetBoundingBox(geometry.boxMin, geometry.boxMax);
}

// The blob is two 32-bit integers followed by the pixels: the compressed size, or -1 for raw
// pixels, then the raw length. 1000 bytes that shrink to 400 give the header {400, 1000} and a
// blob of 408 bytes; if they do not shrink, it is {-1, 1000} and 1008 bytes.
bool SurfaceMesh::SaveMaterialTexture(const Raster& texture, ProjectIO::DBAccessor& db) {
    if (!CheckName(m_name)) return false;
    const size_t length = texture.Valid() ? texture.GetDataSize() : 0;
    // LZ4 takes its sizes as int; this limit keeps the casts below in range.
    if (length == 0 || length > size_t(LZ4_MAX_INPUT_SIZE)) {
        Print(LogWarning, "The material texture of %s is empty or too large to store", m_name.c_str());
        return false;
    }
    const char* pixels = reinterpret_cast<const char*>(texture.GetBuffer().get());
    // A buffer of the bound's size has room for the worst case, where the output is larger than
    // the input.
    std::vector<char> compressed(static_cast<size_t>(LZ4_compressBound(int(length))));
    const int written = LZ4_compress_default(pixels, compressed.data(), int(length), int(compressed.size()));
    // Equal size counts as not shrunk, so a reader never has to decompress without a gain; a
    // failed compression also falls back to raw pixels.
    const bool shrunk = written > 0 && size_t(written) < length;
    const int32_t header[2] = {shrunk ? int32_t(written) : -1, int32_t(length)};
    Print(LogInfo, shrunk ? "Material texture compressed" : "Compression not required");
    MaterialRecord record;
    record.dataType = int32_t(texture.GetDataType());
    const glm::ivec3 size = texture.GetSize();
    record.size = {size.x, size.y, size.z};
    // Points into either the compressed buffer or the raster's own pixels; both must outlive the
    // copy into the blob.
    const char* body = shrunk ? compressed.data() : pixels;
    const size_t bodySize = shrunk ? size_t(written) : length;
    record.textureBlob.resize(8 + bodySize);
    std::memcpy(record.textureBlob.data(), header, 8);
    std::memcpy(record.textureBlob.data() + 8, body, bodySize);
    std::string key;
    if (!db.MakeExperimentKey(MeshRecords::k_materials + m_name, key)) return false;
    db.Delete(MeshRecords::k_materials + m_name);
    if (!ProjectIO::WriteMaterialRecordToDB(db, key, record)) return false;
    Print(LogInfo, "All materials saved in project data.");
    return true;
}
