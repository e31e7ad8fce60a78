#pragma once
// The stored form of a surface mesh: the geometry record checked and decoded as outside
// input, the geometry encoded for storing, and the material record's texture checked.
// Nothing here touches OpenGL, so the decoders run on any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/dbvalues.h"

namespace MeshRecords {

// Inner keys are formatted in 256-byte buffers; the longest prefix is "meshBoundingBoxes::"
// (19 bytes), so a name may have at most this many bytes.
constexpr size_t k_maxNameBytes = 236;
// Index values at or above this go into 32-bit index arrays.
constexpr uint32_t k_firstWideIndex = 65535;
// Meshes with more indices than this hold (and store) them 32-bit.
constexpr size_t k_maxNarrowIndexCount = 65534;
// The largest uncompressed array a record may state.
constexpr int32_t k_maxArrayBytes = 1 << 30;

// The key prefixes of the per-mesh records.
constexpr const char* k_meshes = "meshes::";
constexpr const char* k_boxes = "meshBoundingBoxes::";
constexpr const char* k_meta = "meshMeta::";
constexpr const char* k_colors = "meshColors::";
constexpr const char* k_materials = "meshMaterials::";
constexpr const char* k_specificTags = "meshSpecificTags::";
constexpr const char* k_transform = "meshTransform::";
// Where the geometry record's two LZ4 blocks may be cut to decode on several threads: for each
// block its length and its cuts (projectfileio/lz4split.h), as 32-bit integers. Only a hint
// that readers of the geometry record need not know: cuts that do not fit the blocks (an
// older program rewrote the geometry) just decode in one piece.
constexpr const char* k_parts = "meshParts::";

// A decoded geometry record: the interleaved vertices, one of the two index arrays, the box.
struct Geometry {
    int32_t floatsPerVertex = 4;
    std::vector<float> vertices;
    std::vector<uint16_t> indices16;
    std::vector<uint32_t> indices32;
    glm::vec3 boxMin{0.0f}, boxMax{0.0f};

    int32_t VertexCount() const { return int32_t(vertices.size() / size_t(floatsPerVertex)); }
    int32_t IndexCount() const { return int32_t(indices16.empty() ? indices32.size() : indices16.size()); }
};

// The arrays of a geometry held elsewhere (a mesh's own), for writing without a copy.
struct GeometryView {
    int32_t floatsPerVertex = 4;
    const float* vertices = nullptr;
    size_t vertexFloats = 0;
    const uint16_t* indices16 = nullptr;
    size_t indexCount16 = 0;
    const uint32_t* indices32 = nullptr;
    size_t indexCount32 = 0;
    glm::vec3 boxMin{0.0f}, boxMax{0.0f};

    static GeometryView Of(const Geometry& geometry) {
        return {geometry.floatsPerVertex, geometry.vertices.data(), geometry.vertices.size(),
                geometry.indices16.data(), geometry.indices16.size(), geometry.indices32.data(),
                geometry.indices32.size(), geometry.boxMin, geometry.boxMax};
    }
    int32_t VertexCount() const { return int32_t(vertexFloats / size_t(floatsPerVertex)); }
    int32_t IndexCount() const { return int32_t(indexCount16 == 0 ? indexCount32 : indexCount16); }
};

// Whether a name can key the mesh records: not empty, no ':' (a loaded name is the text
// after the last ':' of its key) and within k_maxNameBytes. `why` says what is wrong.
bool IsStorableName(const std::string& name, std::string* why = nullptr);
// The name of a record's key: the text after its last ':' (the whole key without one).
std::string NameFromKey(const std::string& key);

// A record read with no key has bytes per index -1.
MeshRecord MissingRecord();
inline bool IsMissing(const MeshRecord& record) { return record.bytesPerIndex < 0; }

// Checks and decodes a record: floats per vertex 4 to 7, bytes per index 2 or 4, sizes that
// are whole vertices and whole indices (a trailing part of a triangle is not drawn), payloads that decode to exactly the stated sizes
// (bounded before anything is allocated), every index below the vertex count and a finite
// box. False with the reason in `error` otherwise.
bool Decode(const MeshRecord& record, Geometry& out, std::string& error);
// The same straight from the bytes the database holds for a "meshes::" key, without copying
// the payloads into a record first (the load path of large meshes). `parts` is the value of
// the mesh's "meshParts::" key, or empty.
bool DecodeStored(std::string_view bytes, Geometry& out, std::string& error, std::string_view parts = {});
// Decodes mesh `name` where the database holds its bytes. False with `missing` set when the
// project has no such record, with the reason in `error` when it does not decode.
bool ReadStored(const ProjectIO::DBAccessor& db, const std::string& name, Geometry& out, bool& missing,
                std::string& error);
// The record of decoded geometry: both arrays as LZ4 HC blocks (level 2), the index width
// of the geometry's own array.
bool Encode(const Geometry& geometry, MeshRecord& record, std::string& error);

// A geometry record's stored bytes, exactly what KZ::Write gives for the record Encode makes,
// built in place: both arrays compressed on several threads straight into one pooled buffer.
struct StoredRecord {
    std::shared_ptr<unsigned char> buffer;
    size_t size = 0;
    // The value of the mesh's "meshParts::" key.
    std::string parts;
    std::string_view View() const { return {reinterpret_cast<const char*>(buffer.get()), size}; }
};
bool EncodeStored(const GeometryView& geometry, StoredRecord& stored, std::string& error);
inline bool EncodeStored(const Geometry& geometry, StoredRecord& stored, std::string& error) {
    return EncodeStored(GeometryView::Of(geometry), stored, error);
}

// LZ4 block helpers with every size checked; false when the input cannot be what it says.
std::vector<uint8_t> CompressHC(const void* data, size_t size);
bool DecompressExactly(const std::vector<uint8_t>& payload, size_t offset, int32_t size, std::vector<uint8_t>& out);

// A checked material texture: the raster type and size and its pixel bytes.
struct MaterialImage {
    int32_t dataType = 0;
    int32_t width = 0, height = 0, depth = 0;
    std::vector<uint8_t> pixels;
};
// False with a reason when the record's type is not a colour raster, the size is not
// positive and bounded, or the blob's sizes do not match the pixels of that raster.
bool DecodeMaterial(const MaterialRecord& record, MaterialImage& out, std::string& error);

}  // namespace MeshRecords
