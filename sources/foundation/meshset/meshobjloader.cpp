// Reading OBJ files into the mesh records: positions and triangles, stored by the surface
// mesh's record writer (packed normals, the index width of the largest index, box, counts).
#include <cmath>
#include <cstring>

#include <tiny_obj_loader.h>

#include "foundation/meshset/meshmanager.h"
#include "foundation/meshset/surfacemesh.h"
#include "kzframework/kzassert.h"

// Flattens every shape of the file into one index list over the shared vertex array. The database
// is touched only by the last call, so each earlier false return leaves the records as they were.
bool MeshManager::LoadOBJ(const std::filesystem::path& path, const std::string& name, ProjectIO::DBAccessor& db) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    const std::string folder = path.parent_path().string() + "/";
    // The last argument asks the parser to triangulate, so a quad arrives as two triangles, six
    // indices.
    const bool loaded = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.string().c_str(), folder.c_str(), true);
    // Error text alone is only logged and loading goes on; a failed parse ends it.
    if (!loaded || !error.empty()) {
        Print(LogWarning, "Error reading OBJ file: %s ; %s", name.c_str(), error.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        if (!loaded) return false;
    }
    const size_t vertexCount = attrib.vertices.size() / 3;
    std::vector<uint32_t> indices;
    for (const tinyobj::shape_t& shape : shapes) {
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            // Parsed indices start at 0 while OBJ counts from 1, hence the + 1 in the message.
            // Checking here keeps a bad face from reaching the unsigned cast below.
            if (index.vertex_index < 0 || static_cast<size_t>(index.vertex_index) >= vertexCount) {
                Print(LogWarning, "Error reading OBJ file: %s ; a face names vertex %d of %zu", name.c_str(),
                      index.vertex_index + 1, vertexCount);
                PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
                return false;
            }
            indices.push_back(static_cast<uint32_t>(index.vertex_index));
        }
    }
    // Drops a trailing incomplete triangle: 8 indices become 6.
    indices.resize(indices.size() - indices.size() % 3);
    std::vector<glm::vec3> positions(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
        positions[v] = glm::vec3(attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]);
    SurfaceMesh mesh(0, name, 0);
    std::string why;
    // Runs before anything is saved, so triangles the mesh refuses end the import with the reason
    // in `why`.
    if (!mesh.SetTriangles(positions, indices, why)) {
        Print(LogWarning, "Error reading OBJ file: %s ; %s", name.c_str(), why.c_str());
        return false;
    }
    return mesh.BuildAndSave(db, positions, {}, {}, {});
}
