// The mesh-file loaders: each reads the whole file, has it parsed and checked
// (meshfileparsers.cpp), and only then stores it with the images of its materials.
#include "meshes/meshset/meshfileloaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include <tiny_obj_loader.h>

#include "meshes/meshset/surfacemesh.h"
#include "kzframework/kzassert.h"

namespace MeshFileLoaders {

namespace {

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    in.seekg(0);
    bytes.resize(size_t(size));
    return bool(in.read(bytes.data(), size));
}

// A file that cannot be imported is an error of the import job: it is reported as one.
void Warn(const char* format, const std::string& a, const std::string& b = {}) {
    Print(LogError, (std::string(format) + "\n").c_str(), a.c_str(), b.c_str());
    PrintFunc("File:%s\nline:%d\n", "sources/foundation/meshset/surfacemesh", __LINE__);
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A private folder for images that must be files to be decoded; removed with its files.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        std::error_code error;
        m_path = std::filesystem::temp_directory_path(error) /
                 ("qvistor-mesh-images-" + std::to_string(random()) + "-" + std::to_string(random()));
        if (error || !std::filesystem::create_directory(m_path, error)) m_path.clear();
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
    }
    // Writes the bytes under a name of our own: the file's own name never picks the path.
    std::string Write(size_t index, const std::string& extension, const std::string& bytes) {
        if (m_path.empty()) return {};
        const std::filesystem::path path = m_path / ("image" + std::to_string(index) + extension);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), std::streamsize(bytes.size()))) return {};
        return path.string();
    }

private:
    std::filesystem::path m_path;
};

// The image kind by its first bytes; empty for anything that is neither PNG nor JPEG.
std::string SniffImage(const std::string& bytes) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return ".png";
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xff\xd8\xff", 3) == 0) return ".jpg";
    return {};
}

}  // namespace

bool Store(const std::string& name, Geometry& g, ProjectIO::DBAccessor& db) {
    if (g.positions.empty() || g.indices.size() < 3) {
        Warn("Mesh file %s holds no triangles%s", name);
        return false;
    }
    g.indices.resize(g.indices.size() - g.indices.size() % 3);
    // The project's own reader refuses geometry that is not finite, so it is refused here
    // rather than stored as a mesh that never draws.
    for (size_t v = 0; v < g.positions.size(); ++v) {
        const glm::vec3& p = g.positions[v];
        const float largest = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        if (!(largest <= k_maxCoordinate)) {
            Warn("Mesh file %s: vertex %s lies outside the coordinates a mesh can hold (finite, within 1e18)", name,
                 std::to_string(v + 1));
            return false;
        }
    }
    if (g.hasTexCoords)
        for (const glm::vec2& t : g.texCoords)
            if (!std::isfinite(t.x) || !std::isfinite(t.y)) {
                Warn("Mesh file %s holds a texture coordinate that is not a finite number%s", name);
                return false;
            }
    SurfaceMesh mesh(0, name, 0);
    std::string why;
    // The index width follows the largest index, so no part's offset is cut to 16 bits.
    if (!mesh.SetTriangles(g.positions, g.indices, why)) {
        Warn("Mesh file %s ; %s", name, why);
        return false;
    }
    mesh.SetHasColors(g.hasColours && g.colours.size() >= g.positions.size() * 3);
    mesh.SetHasTextureCoords(g.hasTexCoords && g.texCoords.size() >= g.positions.size());
    if (!g.materials.empty() && g.materials.size() < g.positions.size()) g.materials.clear();
    return mesh.BuildAndSave(db, g.positions, g.colours, g.texCoords, g.materials);
}

Loader FindLoader(const std::string& extension) {
    if (extension == ".obj") return &LoadOBJ;
    if (extension == ".fbx") return &LoadFBX;
    if (extension == ".glb") return &LoadGLB;
    if (extension == ".ng") return &LoadNgMesh;
    if (extension == ".stp" || extension == ".step") return &LoadSTEP;
    return nullptr;
}

// ---- .ng ----

bool LoadNgMesh(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db) {
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        Warn("Error reading ngmesh file: %s%s", name);
        return false;
    }
    Geometry g;
    std::string why;
    if (!ParseNgMesh(Bytes(bytes), bytes.size(), g, why)) {
        Warn("Error reading ngmesh file: %s ; %s", name, why);
        return false;
    }
    return Store(name, g, db);
}

bool LoadGLB(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db) {
    std::string bytes;
    Geometry g;
    std::vector<EmbeddedImage> images;
    std::string why = "the file cannot be opened";
    if (!ReadFile(path, bytes) || !ParseGLB(Bytes(bytes), bytes.size(), g, images, why)) {
        Warn("Failed reading GLB file: %s ; %s", name, why);
        return false;
    }
    if (!Store(name, g, db)) return false;
    if (g.hasTexCoords && !images.empty()) {
        ScratchFolder scratch;
        std::vector<std::string> files;
        for (size_t i = 0; i < images.size(); ++i) {
            const std::string extension = SniffImage(images[i].bytes);
            files.push_back(extension.empty() ? std::string() : scratch.Write(i, extension, images[i].bytes));
        }
        CombineMaterialImages(name, files, db);
    }
    return true;
}

bool LoadFBX(const std::string& path, const std::string& name, ProjectIO::DBAccessor& db) {
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        Warn("Error reading FBX file: %s%s", name);
        return false;
    }
    Geometry g;
    std::vector<FbxTexture> textures;
    std::string why;
    if (!ParseFBX(Bytes(bytes), bytes.size(), g, textures, why)) {
        Warn("Error reading FBX file: %s ; %s", name, why);
        return false;
    }
    ScratchFolder scratch;
    std::vector<std::string> files;
    for (size_t m = 0; m < textures.size() && g.hasTexCoords; ++m) {
        const FbxTexture& t = textures[m];
        if (t.bytes.empty() && t.fileName.empty()) {
            Print(LogInfo, "Texture image not embedded; Importing without textures.");
            g.hasTexCoords = false;
            break;
        }
        const std::string extension = SniffImage(t.bytes);
        // The embedded bytes go to a file named by us, so a texture name such as "config.xml"
        // or "../x" never chooses where they are written.
        const std::string file = extension.empty() ? std::string() : scratch.Write(m, extension, t.bytes);
        if (file.empty()) {
            Print(LogInfo, "Texture image corrupted (%d, %d); Importing without textures.", 0, int(m));
            g.hasTexCoords = false;
            break;
        }
        Print(LogInfo, "Texture image %d extracted to %s", int(m + 1), file.c_str());
        files.push_back(file);
    }
    if (!g.hasTexCoords) {
        g.texCoords.clear();
        g.materials.clear();
    }
    if (!Store(name, g, db)) return false;
    if (g.hasTexCoords && !files.empty() && files.size() == textures.size()) CombineMaterialImages(name, files, db);
    return true;
}

// ---- OBJ ----------------------------------------------------------------------------------

bool LoadOBJ(const std::string& pathText, const std::string& name, ProjectIO::DBAccessor& db) {
    const std::filesystem::path path(pathText);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    // Material files and images are looked for beside the OBJ file, with "/" as the separator.
    std::string folder = path.parent_path().generic_string();
    if (!folder.empty()) folder += "/";
    const bool loaded = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, pathText.c_str(),
                                         folder.c_str(), true);
    if (!loaded) {
        Warn("Error reading OBJ file: %s ; %s", name, error);
        return false;
    }
    // What the reader reports beside a successful read is no failure of the import.
    if (!error.empty()) Print(LogWarning, "Error reading OBJ file: %s ; %s", name.c_str(), error.c_str());
    size_t corners = 0;
    bool everyUV = true;
    for (const tinyobj::shape_t& shape : shapes) {
        corners += shape.mesh.indices.size();
        for (const tinyobj::index_t& index : shape.mesh.indices) everyUV = everyUV && index.texcoord_index >= 0;
    }
    const size_t points = attrib.vertices.size() / 3;
    // The reader gives every vertex a colour, white where the file has none: colours count only
    // when one of them is not white.
    const bool hasColours = attrib.colors.size() == attrib.vertices.size() &&
                            std::any_of(attrib.colors.begin(), attrib.colors.end(), [](float c) { return c != 1.0f; });
    Geometry g;
    g.hasTexCoords = corners > 0 && everyUV;
    if (g.hasTexCoords) Print(LogInfo, "Texture mapping found.");
    g.hasColours = hasColours;
    Print(LogInfo, "Has %d materials.", int(materials.size()));
    // Without texture coordinates or materials the file's vertices stay shared; with them a
    // vertex is split where its texture coordinate or material changes.
    const bool perCorner = g.hasTexCoords || materials.size() > 1;
    if (!perCorner) {
        g.positions.resize(points);
        for (size_t v = 0; v < points; ++v)
            g.positions[v] = glm::vec3(attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]);
        if (hasColours)
            for (float c : attrib.colors) g.colours.push_back(uint8_t(std::clamp(c * 255.0f, 0.0f, 255.0f)));
    }
    g.positions.reserve(perCorner ? corners : points);
    std::map<std::tuple<int64_t, int64_t, uint8_t>, uint32_t> corner;
    for (const tinyobj::shape_t& shape : shapes) {
        for (size_t k = 0; k < shape.mesh.indices.size(); ++k) {
            const tinyobj::index_t& index = shape.mesh.indices[k];
            if (index.vertex_index < 0 || size_t(index.vertex_index) >= points) {
                Warn("Error reading OBJ file: %s ; %s", name, "a face names a vertex the file does not hold");
                return false;
            }
            const size_t v = size_t(index.vertex_index);
            if (!perCorner) {
                g.indices.push_back(uint32_t(v));
                continue;
            }
            const size_t face = k / 3;
            const int materialId = face < shape.mesh.material_ids.size() ? std::max(shape.mesh.material_ids[face], 0) : 0;
            const uint8_t material = materials.size() > 1 ? uint8_t(materialId & 0xff) : 0;
            // A corner shares the vertex of an earlier corner with the same position, texture
            // coordinate and material.
            const auto key = std::make_tuple(int64_t(v), int64_t(index.texcoord_index), material);
            const auto [known, added] = corner.emplace(key, uint32_t(g.positions.size()));
            g.indices.push_back(known->second);
            if (!added) continue;
            g.positions.emplace_back(attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]);
            if (hasColours)
                for (int c = 0; c < 3; ++c)
                    g.colours.push_back(uint8_t(std::clamp(attrib.colors[3 * v + size_t(c)] * 255.0f, 0.0f, 255.0f)));
            if (g.hasTexCoords) {
                const size_t t = size_t(index.texcoord_index);
                if (2 * t + 1 >= attrib.texcoords.size()) {
                    Warn("Error reading OBJ file: %s ; %s", name, "a face names a texture coordinate the file does not hold");
                    return false;
                }
                g.texCoords.emplace_back(attrib.texcoords[2 * t], attrib.texcoords[2 * t + 1]);
            }
            if (materials.size() > 1) g.materials.push_back(material);
        }
    }
    if (!Store(name, g, db)) return false;
    if (!materials.empty()) {
        std::vector<std::string> images;
        for (const tinyobj::material_t& material : materials) {
            if (material.diffuse_texname.empty()) {
                images.emplace_back();
                continue;
            }
            // Only a plain file name beside the OBJ file: a texture path never leaves its folder.
            const std::filesystem::path texture = std::filesystem::path(material.diffuse_texname).filename();
            const std::filesystem::path image = path.parent_path() / texture;
            std::error_code ec;
            if (!texture.empty() && std::filesystem::is_regular_file(image, ec)) {
                images.push_back(image.generic_string());
                Print(LogInfo, "Image file %s found", material.diffuse_texname.c_str());
            }
        }
        CombineMaterialImages(name, images, db);
    }
    return true;
}

}  // namespace MeshFileLoaders
