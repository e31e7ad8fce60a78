/*
 * Makes the quad meshes, material instances and textures that GUI proxies are drawn with, behind
 * one switch shared by the whole process. While the switch is off, both creators return null and
 * AddTexture does nothing, so the shader, material and texture managers are not touched. Callers
 * have to treat a null result as a normal case.
 */
#include "rendering/kzgui/kzguigraphics.h"

#include "kzframework/kzassert.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"

namespace KZ {
namespace GUIGraphics {

namespace {
bool s_enabled = true;
}

void SetEnabled(bool enabled) { s_enabled = enabled; }
bool IsEnabled() { return s_enabled; }

std::shared_ptr<Mesh> CreateQuad(const glm::vec2& offset, const glm::vec2& size, bool firstRowOnTop) {
    if (!s_enabled) return nullptr;
    auto mesh = std::make_shared<Mesh>();
    const float o[2] = {offset.x, offset.y};
    const float s[2] = {size.x, size.y};
    VertexBuffer::InitQuad(*mesh, o, s, firstRowOnTop);
    return mesh;
}

std::shared_ptr<MaterialInstance> CreateMaterialInstance(const std::string& shaderBase, const std::string& name) {
    if (!s_enabled) return nullptr;
    if (shaderBase.empty()) return nullptr;
    Shader* shader = ShaderManager::GetInstance().GetShader(shaderBase + ".fs", shaderBase + ".vs", "");
    // A missing shader object and one without a program end the same way: one logged error and a
    // null result.
    if (!shader || shader->GetProgramID() == Shader::k_noProgram) {
        Print(LogError, "GUI element '%s': no program for shader '%s'", name.c_str(), shaderBase.c_str());
        return nullptr;
    }
    std::shared_ptr<Material> material = MaterialManager::GetInstance().CreateMaterial(name, shader);
    return material->CreateInstance(name);
}

void AddTexture(MaterialInstance& instance, const std::string& name) {
    // An empty name adds no placeholder, so later textures move up one place in the list.
    if (!s_enabled || name.empty()) return;
    instance.GetTextures().push_back(TextureManager::GetInstance().GetTexture(name, false));
}

}  // namespace GUIGraphics
}  // namespace KZ
