#pragma once
// The process-wide owner of global parameter values: every material parameter flagged
// global with the same name reads the same words of one shared block.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rendering/kzmaterials/kzparameter.h"

namespace KZ {

class Material;
class Shader;

class MaterialManager {
public:
    static MaterialManager& GetInstance();

    std::shared_ptr<Material> CreateMaterial(const std::string& name, Shader* shader);
    // One "material" element of the material list: name, "shader" fs/vs, parameters.
    std::shared_ptr<Material> LoadMaterial(const pugi::xml_node& element);
    const Parameter* GetGlobalParameter(const std::string& name) const;
    void RegisterGlobalParameter(const std::string& name, Parameter& parameter);
    float* GetGlobalValues() { return m_globalValues.data(); }
    uint32_t GetGlobalWordCount() const { return static_cast<uint32_t>(m_globalValues.size()); }

private:
    MaterialManager() : m_globalValues(1, 0.0f) {}

    std::vector<Parameter> m_globals;
    std::map<std::string, size_t> m_globalIndex;
    std::vector<float> m_globalValues;
};

}  // namespace KZ
