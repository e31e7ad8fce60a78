/*
 * Turns a shader's uniform list into a packed layout of typed parameters and gives each instance
 * its own float block in that layout. The material's constructor fixes the slots once;
 * LoadParameters then fills the material's own block from XML and may move a parameter to the
 * shared global block. An instance looks names up through its material, writes into its own
 * values, and Bind sends them to the program together with the globals.
 */
#include "rendering/kzmaterials/kzmaterial.h"

#include <pugixml.hpp>

#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kztexture.h"

namespace KZ {

// Slots are handed out back to back in uniform order. A float, a vec3 and a mat4 get slots 0, 1
// and 4, and the block is 20 words long.
Material::Material(std::string name, Shader* shader) : m_name(std::move(name)), m_shader(shader) {
    uint32_t words = 0;
    if (m_shader) {
        struct Collected {
            std::string name;
            Shader::Uniform uniform;
        };
        std::vector<Collected> collected;
        // The shader keeps the cursor of this walk, so the walk is finished before the parameters
        // are built from the copies.
        m_shader->FirstUniform();
        std::string uniformName;
        while (const Shader::Uniform* uniform = m_shader->NextUniform(uniformName))
            collected.push_back({uniformName, *uniform});
        for (const Collected& c : collected) {
            m_parameters.emplace_back(c.uniform.location, c.uniform.type, c.uniform.size, words);
            m_index[c.name] = static_cast<int>(m_parameters.size() - 1);
            words += Parameter::WordCount(c.uniform.type);
        }
    }
    m_values.assign(words, 0.0f);
}

// Global parameters are counted too. Their words go unused in the instance, but the slots of the
// others stay valid without renumbering.
std::shared_ptr<MaterialInstance> Material::CreateInstance(const std::string& name) {
    uint32_t words = 0;
    for (const Parameter& p : m_parameters)
        words += p.GetWordCount();
    return std::make_shared<MaterialInstance>(name, m_self.lock(), words);
}

// The pointer stays good for the material's lifetime, since m_parameters does not grow after
// construction.
const Parameter* Material::GetParameter(const std::string& name) const {
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_parameters[static_cast<size_t>(it->second)];
}

int Material::GetParameterIndex(const std::string& name) const {
    const auto it = m_index.find(name);
    return it == m_index.end() ? -1 : it->second;
}

void Material::LoadParameters(const pugi::xml_node& element) {
    for (pugi::xml_node child = element.child("parameter"); child; child = child.next_sibling("parameter")) {
        const std::string name = child.attribute("name").value();
        const bool global = child.attribute("global").as_bool(false);
        const int index = GetParameterIndex(name);
        // A list entry that names no uniform of this shader is skipped without a message.
        if (index < 0)
            continue;
        Parameter& parameter = m_parameters[static_cast<size_t>(index)];
        // The slot may already be global if the name repeats; load into the own block
        // only while it still indexes it.
        if (!parameter.IsGlobal())
            parameter.Load(child, m_values.data());
        // Registration rewrites the slot in place, so it has to follow the load: from here on the
        // slot is an offset into the shared block.
        if (global)
            MaterialManager::GetInstance().RegisterGlobalParameter(name, parameter);
    }
}

// Instance blocks start zeroed so a value nobody set reads as 0, not as stale memory.
MaterialInstance::MaterialInstance(std::string name, std::shared_ptr<Material> material, uint32_t words)
    : m_name(std::move(name)), m_material(std::move(material)), m_values(words, 0.0f) {}

Shader* MaterialInstance::GetShader() const { return m_material ? m_material->GetShader() : nullptr; }

int MaterialInstance::GetParameterIndex(const std::string& name) const {
    return m_material ? m_material->GetParameterIndex(name) : -1;
}

void MaterialInstance::SetFloat(const std::string& name, float value) {
    if (!m_material)
        return;
    if (const Parameter* p = m_material->GetParameter(name))
        p->SetFloat(m_values.data(), value);
}

void MaterialInstance::SetVec3(const std::string& name, const glm::vec3& value) {
    if (!m_material)
        return;
    if (const Parameter* p = m_material->GetParameter(name))
        p->SetVec3(m_values.data(), value);
}

void MaterialInstance::Bind() {
    if (!m_material || !m_material->GetShader())
        return;
    // glUniform calls act on the current program, so this must come before the uploads.
    m_material->GetShader()->Use();
    // Fetched anew at each bind, because registering another global can move the shared block.
    const float* globals = MaterialManager::GetInstance().GetGlobalValues();
    for (int i = 0; i < m_material->GetParameterCount(); ++i)
        m_material->GetParameterAt(i).Upload(m_values.data(), globals);
    // An empty entry keeps its unit number: with the list A, null, B, texture B still goes to unit
    // 2.
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_textures[i])
            m_textures[i]->Bind(static_cast<int>(i));
}

void MaterialInstance::Unbind() {
    for (const auto& texture : m_textures)
        if (texture)
            texture->Unbind();
}

}  // namespace KZ
