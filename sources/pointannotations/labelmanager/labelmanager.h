#pragma once
// Labels: short texts of the project's catalogue placed in the volume as camera-facing
// billboards that move and scale with the project. The manager holds the catalogue as loaded
// for display, one texture per distinct text and the placed instances, which it keeps in the
// project's database in voxel units. Frame thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"

namespace KZ {
class Texture;
}
class GeometryRenderer;
class ITransformation;
class LabelTextureFactory;

class LabelManager {
public:
    struct LabelInstance {
        glm::vec3 position{0.0f};  // project (physical) coordinates
        std::string text;
        float scale = 0.0f;
    };
    struct LabelTexture {
        std::shared_ptr<KZ::Texture> texture;
        glm::ivec2 size{0};
    };

    // Binds the manager to a project and loads it: the catalogue and its textures (none
    // without a factory or a text engine), the older instances converted and the instances
    // whose text the catalogue no longer holds deleted.
    void InjectDB(ProjectIO::DBAccessor db, LabelTextureFactory* factory);

    // Places the label of that catalogue index; an index outside the catalogue does nothing.
    void AddLabelInstance(int labelIndex, const glm::vec3& position, float scale);
    // Removes the first instance at exactly that position, and its record.
    void RemoveLabelInstance(const LabelInstance& instance);
    // The instance nearest to a world position within 0.1 world units, or an empty one.
    LabelInstance GetNearestLabelInstance(const glm::vec3& position, const ITransformation& transformation) const;
    LabelTexture GetLabel(int index) const;
    int GetNextLabelIndex(int index) const;
    int GetPreviousLabelIndex(int index) const;
    // Draws every instance as a billboard of its texture (nothing while "showLabels" is off).
    void Update(const ITransformation& transformation, GeometryRenderer& renderer);

    const std::vector<LabelInstance>& GetInstances() const { return m_instances; }
    const std::vector<std::string>& GetLabels() const { return m_labels; }
    const std::map<std::string, LabelTexture>& GetTextures() const { return m_textures; }
    // The full key each instance is stored under; empty for one that was never stored.
    const std::vector<std::string>& GetInstanceKeys() const { return m_instanceKeys; }

    // The catalogue form of a text: "\n" becomes "<n>", "\r" is dropped.
    static std::string ConvertText(const std::string& text);

private:
    glm::vec3 VoxelSize() const;
    // Writes the instance (voxel units) under a record name no other stored instance has
    // and returns its full key; empty when nothing was written.
    std::string StoreInstance(const LabelInstance& voxelUnits, const std::vector<std::string>& taken);
    // Deletes one record by its full key.
    void DeleteKey(const std::string& fullKey);
    void LoadCatalogue(LabelTextureFactory* factory);

    ProjectIO::DBAccessor m_db;
    std::vector<LabelInstance> m_instances;
    std::vector<std::string> m_instanceKeys;  // parallel to m_instances
    std::vector<std::string> m_labels;
    std::map<std::string, LabelTexture> m_textures;
};
