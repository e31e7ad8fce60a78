/*
 * Creates materials and lays out the shared block that global parameters read. Registering a name
 * for the first time appends words to the block; registering it again points the new parameter at
 * the words already there.
 */
#include "rendering/kzmaterials/kzmaterialmanager.h"

#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzshader/kzshadermanager.h"

namespace KZ {

MaterialManager& MaterialManager::GetInstance() {
    static MaterialManager s_instance;
    return s_instance;
}

std::shared_ptr<Material> MaterialManager::CreateMaterial(const std::string& name, Shader* shader) {
    auto material = std::make_shared<Material>(name, shader);
    // CreateInstance locks this weak pointer to hand out ownership; being weak, it does not keep
    // the material alive by itself.
    material->m_self = material;
    return material;
}

std::shared_ptr<Material> MaterialManager::LoadMaterial(const pugi::xml_node& element) {
    const pugi::xml_node shaderElement = element.child("shader");
    Shader* shader = ShaderManager::GetInstance().GetShader(shaderElement.attribute("fs").value(),
                                                            shaderElement.attribute("vs").value(), "");
    auto material = std::make_shared<Material>(element.attribute("name").value(), shader);
    material->LoadParameters(element);
    material->m_self = material;
    return material;
}

const Parameter* MaterialManager::GetGlobalParameter(const std::string& name) const {
    const auto it = m_globalIndex.find(name);
    return it == m_globalIndex.end() ? nullptr : &m_globals[it->second];
}

// The parameter passed in is redirected to the shared block by changing its slot, so it must be
// the material's own object and not a copy.
void MaterialManager::RegisterGlobalParameter(const std::string& name, Parameter& parameter) {
    const auto it = m_globalIndex.find(name);
    if (it != m_globalIndex.end()) {
        // A larger uniform under a registered name would read past the shared words.
        if (parameter.GetWordCount() > m_globals[it->second].GetWordCount()) {
            Print(LogError, "Global parameter '%s' is larger than its registered type", name.c_str());
            return;
        }
        parameter.SetSlot(m_globals[it->second].GetSlot(), true);
        return;
    }
    // The new slot is the sum of all registered sizes: after a float and a vec3 it is 4, and a
    // mat4 then needs 20 words.
    uint32_t slot = 0;
    for (const Parameter& g : m_globals)
        slot += g.GetWordCount();
    const uint32_t needed = slot + parameter.GetWordCount();
    // Growing keeps the values already set but may move the block, so pointers from
    // GetGlobalValues must not be held across a registration.
    if (m_globalValues.size() < needed)
        m_globalValues.resize(needed, 0.0f);
    parameter.SetSlot(slot, true);
    // Stored after SetSlot, so the registered copy carries the slot that later parameters of this
    // name take over.
    m_globals.push_back(parameter);
    m_globalIndex[name] = m_globals.size() - 1;
}

}  // namespace KZ
