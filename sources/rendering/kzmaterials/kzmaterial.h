#pragma once
// A program with one typed parameter per active uniform, and named instances that each
// hold their own value block for those parameters.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "rendering/kzmaterials/kzparameter.h"

namespace KZ {

class Shader;
class Texture;
class MaterialInstance;

class Material {
public:
    Material(std::string name, Shader* shader);
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Instances keep the material alive; a material made outside the manager has no
    // shared owner, so its instances carry none and cannot be bound.
    std::shared_ptr<MaterialInstance> CreateInstance(const std::string& name);
    const Parameter* GetParameter(const std::string& name) const;
    int GetParameterIndex(const std::string& name) const;
    Parameter& GetParameterAt(int index) { return m_parameters[static_cast<size_t>(index)]; }
    const Parameter& GetParameterAt(int index) const { return m_parameters[static_cast<size_t>(index)]; }
    int GetParameterCount() const { return static_cast<int>(m_parameters.size()); }
    uint32_t GetWordCount() const { return static_cast<uint32_t>(m_values.size()); }
    Shader* GetShader() const { return m_shader; }
    const std::string& GetName() const { return m_name; }
    float* GetValues() { return m_values.data(); }
    // Reads the "parameter" children of a material-list element into the own block.
    void LoadParameters(const pugi::xml_node& element);

    std::weak_ptr<Material> m_self;

private:
    std::string m_name;
    std::vector<Parameter> m_parameters;
    std::vector<float> m_values;
    std::map<std::string, int> m_index;
    Shader* m_shader;
};

class MaterialInstance {
public:
    MaterialInstance(std::string name, std::shared_ptr<Material> material, uint32_t words);

    Shader* GetShader() const;
    int GetParameterIndex(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    void SetVec3(const std::string& name, const glm::vec3& value);
    // Program current, every parameter sent, textures on units 0, 1, ... in list order.
    void Bind();
    void Unbind();

    const std::shared_ptr<Material>& GetMaterial() const { return m_material; }
    float* GetValues() { return m_values.data(); }
    uint32_t GetWordCount() const { return static_cast<uint32_t>(m_values.size()); }
    std::vector<std::shared_ptr<Texture>>& GetTextures() { return m_textures; }
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    std::vector<std::shared_ptr<Texture>> m_textures;
    std::shared_ptr<Material> m_material;
    std::vector<float> m_values;
};

}  // namespace KZ
