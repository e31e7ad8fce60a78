#pragma once
// Mesh files read into the records of one project mesh: OBJ (with its materials' images),
// binary glTF, FBX (binary), ".ng" raw meshes, STEP (triangulated by OpenCASCADE). Each loader
// reads and checks the whole file before anything is stored; false (logged as a warning)
// when nothing was stored.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"

namespace MeshFileLoaders {

// What a loader hands to the store: per-vertex arrays and the triangles.
struct Geometry {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> colours;   // three per vertex when hasColours
    std::vector<glm::vec2> texCoords;  // one per vertex when hasTexCoords
    std::vector<uint8_t> materials;  // one per vertex, or empty (material 0)
    bool hasColours = false;
    bool hasTexCoords = false;
};

// Stores the geometry as mesh `name` (normals, box, counts); false (logged) when it is empty,
// a position or texture coordinate is not finite, a coordinate lies beyond k_maxCoordinate,
// an index names no vertex or the records cannot be written.
bool Store(const std::string& name, Geometry& geometry, ProjectIO::DBAccessor& db);

// Parsers of file bytes, shared by the loaders and the fuzz targets. False with the reason.
bool ParseNgMesh(const uint8_t* data, size_t size, Geometry& out, std::string& error);
// Images of the glTF file: the encoded bytes and their MIME type, in image order.
struct EmbeddedImage {
    std::string mimeType;
    std::string bytes;
};
bool ParseGLB(const uint8_t* data, size_t size, Geometry& out, std::vector<EmbeddedImage>& images, std::string& error);
// The embedded texture of each material slot in material order (empty bytes: none).
struct FbxTexture {
    std::string fileName;
    std::string bytes;
};
bool ParseFBX(const uint8_t* data, size_t size, Geometry& out, std::vector<FbxTexture>& textures, std::string& error);

bool LoadOBJ(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db);
bool LoadNgMesh(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db);
bool LoadGLB(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db);
bool LoadFBX(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db);
bool LoadSTEP(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db);

// The loader of a lower-case extension with its dot, or null for a format that is not read.
using Loader = bool (*)(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db);
Loader FindLoader(const std::string& extension);
// The extensions FindLoader knows, as a user reads them.
inline constexpr const char* k_readExtensions = ".obj, .glb, .fbx, .ng, .stp and .step";

// The largest coordinate a stored vertex may have: products of two coordinates (normals,
// areas) stay finite in single precision.
inline constexpr float k_maxCoordinate = 1.0e18f;

// Stacks the images (one slice per entry, empty entries zero) into the material record of
// mesh `name`; false when none could be read or an entry is not PNG or JPEG.
bool CombineMaterialImages(const std::string& name, const std::vector<std::string>& images, ProjectIO::DBAccessor& db);

}  // namespace MeshFileLoaders
