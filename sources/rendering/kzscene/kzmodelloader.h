#pragma once
// Reads ".bdae" model files (binary material and geometry tables, then a COLLADA-style
// scene text) into a tree of scene nodes whose proxies share the loaded meshes.
// Every count, offset and index is checked against the file before use; a damaged file
// is refused whole and leaves the loader's tables as they were.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "rendering/kzscene/kzmodelmaterial.h"

namespace pugi {
class xml_node;
}

namespace KZ {

class FileHandle;
class Mesh;
class SceneNode;

class ModelLoader {
public:
    using MeshList = std::vector<std::pair<std::shared_ptr<Mesh>, std::string>>;

    ModelLoader();
    ~ModelLoader();
    ModelLoader(const ModelLoader&) = delete;
    ModelLoader& operator=(const ModelLoader&) = delete;

    void SetMaterialFactory(IMaterialFactory* factory) { m_factory = factory; }
    // A new root named "root" owned by the caller, or null when the file cannot be read
    // or is damaged (the reason is logged).
    std::unique_ptr<SceneNode> Load(const std::filesystem::path& path, bool instancing);
    std::unique_ptr<SceneNode> Load(const FileHandle& file, bool instancing);
    static void ClearCache();

    // The fast number reader of the scene text. Reads one number from `text` at `pos`
    // and advances `pos`; never reads past the terminating zero.
    static float ParseFloat(const char*& pos);
    // The local transform of a scene "node" element.
    static glm::mat4 ParseTransform(const pugi::xml_node& element);

    const std::map<std::string, MeshList>& GetGeometries() const { return m_geometries; }
    const std::map<std::string, ModelMaterial>& GetMaterials() const { return m_materials; }
    const std::map<std::string, std::string>& GetNameMap() const { return m_nameMap; }
    const std::map<std::string, std::string>& GetMaterialNames() const { return m_materialNames; }

private:
    struct Tables;
    bool ReadMaterials(const FileHandle& file, Tables& tables);
    bool ReadGeometries(const FileHandle& file, Tables& tables);
    std::shared_ptr<Mesh> ReadMesh(const FileHandle& file);
    bool ParseVisualScene(const pugi::xml_node& document, SceneNode* root);
    bool ParseNode(const pugi::xml_node& element, SceneNode* parent, SceneNode* root, int depth);

    std::map<std::string, MeshList> m_geometries;
    std::map<std::string, ModelMaterial> m_materials;
    std::map<std::string, std::string> m_nameMap;
    std::map<std::string, std::string> m_materialNames;
    IMaterialFactory* m_factory = nullptr;
};

}  // namespace KZ
