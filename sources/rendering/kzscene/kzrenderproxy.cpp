/*
 * Draws one mesh with world matrices, colours and either its own material instance or a shader
 * supplied by the caller. Draw and DrawWithShader both ask CanDraw first and share
 * SetStandardUniforms; Draw also binds the material and sets lighting, texture units and instance
 * data. AddDrawState and AddToDepthKey do not draw but record the state that a draw depends on, so
 * a new input to drawing has to be considered there as well. The drawing methods need a current GL
 * context.
 */
#include "rendering/kzscene/kzrenderproxy.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>

#include <glm/gtc/type_ptr.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzdrawsignature.h"
#include "kzframework/kzdepthkey.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kztexture/kztexture.h"

namespace KZ {

namespace {

// Approximates the sRGB curve by a power of 2.2, so 0.5 becomes about 0.218. Alpha is coverage,
// not light, and stays as it is. Components must not be negative, as the power would be NaN.
glm::vec4 ToLinear(const glm::vec4& rgba) {
    return {std::pow(rgba.r, 2.2f), std::pow(rgba.g, 2.2f), std::pow(rgba.b, 2.2f), rgba.a};
}

// The names are made once: a name longer than a short string would allocate in every draw.
int32_t UniformLocation(Shader& shader, const std::string& name) { return shader.GetUniform(name).location; }
const std::string k_fullyLit = "u_fullyLit";
const std::string k_colorBuffer = "u_color_tbo";
const std::string k_matrixBuffer = "u_model_matrix_tbo";

}  // namespace

// One identity matrix and one white colour are present from the start: AddColor therefore adds a
// second entry, while SetColor replaces the white one.
RenderProxy::RenderProxy()
    : m_worldMatrix(1, glm::mat4(1.0f)), m_colors(1, glm::vec4(1.0f)), m_refusalReported(std::make_shared<bool>(false)) {}

void RenderProxy::SetMaterial(std::shared_ptr<MaterialInstance> instance) {
    m_material = std::move(instance);
    if (!m_material || !m_material->GetShader())
        return;
    Shader* shader = m_material->GetShader();
    // Looked up once per material instead of in each draw. The handles belong to this shader, so a
    // change of material has to come through here.
    m_sunDirection = shader->GetUniform("u_sunDirection");
    m_sunLuminance = shader->GetUniform("u_sunLuminance");
    m_skyLuminance = shader->GetUniform("u_skyLuminance");
}

void RenderProxy::AddColor(const glm::vec4& rgba) { m_colors.push_back(ToLinear(rgba)); }

void RenderProxy::SetColor(const glm::vec4& rgba) { m_colors.assign(1, ToLinear(rgba)); }

void RenderProxy::SetWorldMatrix(const glm::mat4& m) { m_worldMatrix.assign(1, m); }

// An index outside the list, negative ones included, appends instead of leaving a gap: with one
// matrix present, index 5 stores at place 1.
void RenderProxy::SetWorldMatrixAt(const glm::mat4& m, int index) {
    if (index >= 0 && static_cast<size_t>(index) < m_worldMatrix.size())
        m_worldMatrix[static_cast<size_t>(index)] = m;
    else
        m_worldMatrix.push_back(m);
}

void RenderProxy::UploadMesh(bool instancing) {
    // Proxies of one geometry share its mesh: the first upload frees the raw arrays and
    // a second would replace the buffers with nothing.
    if (m_mesh && !(m_mesh->m_rawVertices.empty() && m_mesh->m_rawShortIndices.empty() && m_mesh->m_rawIntIndices.empty()))
        m_mesh->Upload(true, instancing);
}

// Names the first missing part in the log. DrawWithShader passes false, since it brings its own
// program and can do without a material.
bool RenderProxy::CanDraw(bool needMaterial) {
    const char* missing = nullptr;
    if (!m_mesh)
        missing = "mesh";
    else if (needMaterial && (!m_material || !m_material->GetShader() || !m_material->GetMaterial()))
        missing = "material instance";
    else if (m_worldMatrix.empty())
        missing = "world matrix";
    if (!missing)
        return true;
    // Reported once, so a proxy that is drawn every frame does not flood the log. Later refusals
    // stay silent, even for a different reason.
    if (!*m_refusalReported) {
        *m_refusalReported = true;
        Print(LogError, "Render proxy not drawn: it has no %s", missing);
    }
    return false;
}

void RenderProxy::Draw(const glm::mat4& viewProjection, const glm::vec3& eyePosition) {
    if (!CanDraw(true))
        return;
    // glUniform writes to the program in use, so binding has to precede every uniform set below.
    m_material->Bind();
    Shader& shader = *m_material->GetShader();
    const GLint zero = 0;
    const GLint one = 1;
    // A location of -1 means the program has no such active uniform. The value is the texture unit
    // the sampler reads: 0 here, 1 for the lightmap.
    if (shader.GetSlot(Shader::U_TEXTURE).location != -1)
        glUniform1iv(shader.GetSlot(Shader::U_TEXTURE).location, 1, &zero);
    if (shader.GetSlot(Shader::U_LIGHTMAP).location != -1)
        glUniform1iv(shader.GetSlot(Shader::U_LIGHTMAP).location, 1, &one);
    if (shader.GetSlot(Shader::U_RAND).location != -1) {
        // The remainder runs from 0 to 65534, so the value stays below 1.
        const float r = static_cast<float>(std::rand() % 65535) * (1.0f / 65535.0f);
        glUniform1fv(shader.GetSlot(Shader::U_RAND).location, 1, &r);
    }
    const glm::vec3 sunDirection(1.0f, 0.0f, 1.0f);
    const glm::vec3 sunLuminance(0.8f);
    const glm::vec3 skyLuminance(0.3f);
    if (m_sunDirection.location != -1)
        glUniform3fv(m_sunDirection.location, 1, glm::value_ptr(sunDirection));
    if (m_sunLuminance.location != -1)
        glUniform3fv(m_sunLuminance.location, 1, glm::value_ptr(sunLuminance));
    if (m_skyLuminance.location != -1)
        glUniform3fv(m_skyLuminance.location, 1, glm::value_ptr(skyLuminance));
    const float fullyLit = m_fullyLit ? 1.0f : 0.0f;
    // No check for -1 is needed here, as GL silently ignores that location.
    glUniform1fv(UniformLocation(shader, k_fullyLit), 1, &fullyLit);
    glUniform1iv(UniformLocation(shader, k_colorBuffer), 1, &zero);
    glUniform1iv(UniformLocation(shader, k_matrixBuffer), 1, &one);
    // The mesh may be shared with other proxies, so a single matrix and its colour are handed over
    // again for each draw. With several matrices the mesh keeps the instance data it was last
    // given.
    if (m_worldMatrix.size() == 1) {
        m_mesh->SetInstanceCount(1);
        m_mesh->SetMatrixData(glm::value_ptr(m_worldMatrix.front()));
        m_mesh->SetColorData(m_colors.empty() ? nullptr : glm::value_ptr(m_colors.front()));
        if (!m_colors.empty())
            m_mesh->UploadColors();
        m_mesh->UploadMatrices();
    }
    SetStandardUniforms(shader, viewProjection, eyePosition);
    m_mesh->Draw(shader);
    m_material->Unbind();
}

// Does not bind the shader or pass instance data to the mesh: the caller must already have made
// the program current, or the uniforms would go to another one.
void RenderProxy::DrawWithShader(Shader& shader, const glm::mat4& viewProjection, const glm::vec3& eyePosition) {
    if (!CanDraw(false))
        return;
    SetStandardUniforms(shader, viewProjection, eyePosition);
    m_mesh->Draw(shader);
}

// A null shader stands for the material's own. The view-projection matrix is a parameter of
// drawing and is not added here, so it is not covered by the key.
void RenderProxy::AddToDepthKey(DepthKey& key, const Shader* shader) const {
    if (!shader && m_material) shader = m_material->GetShader();
    // The mesh's id, not its address: a freed mesh's address may come back for another.
    key.Add(m_mesh ? m_mesh->GetId() : uint64_t{0});
    key.Add(m_material.get());
    key.Add(shader);
    if (m_mesh) {
        key.Add(m_mesh->m_verticesCount);
        key.Add(m_mesh->m_indicesCount);
        key.Add(m_mesh->m_instanceCount);
    }
    // Several matrices draw the instances the mesh was last given, which are not known here.
    if (m_worldMatrix.size() != 1) key.MarkUnknown();
    key.AddAll(m_worldMatrix);
    // Colours and texture placement, for programs that discard by alpha.
    key.AddAll(m_colors);
    key.Add(m_uvOffset);
    key.Add(m_uvScale);
    // The clock only where the program reads it (it could move vertices).
    if (shader && shader->GetSlot(Shader::U_TIME).location != -1) key.Add(m_time);
}

void RenderProxy::SetStandardUniforms(Shader& shader, const glm::mat4& viewProjection, const glm::vec3& eyePosition) {
    QVASSERT(!m_worldMatrix.empty(), " Attempt to draw Render Proxy Failed. World Matrix not present");
    // Keeps front() from reading an empty list should execution continue past the assertion.
    if (m_worldMatrix.empty())
        return;
    // Column-vector order: the world matrix is applied first, then the view-projection. Only the
    // first matrix enters the uniforms set here.
    const glm::mat4 wvp = viewProjection * m_worldMatrix.front();
    auto location = [&](int slot) { return shader.GetSlot(slot).location; };
    if (location(Shader::U_WVP) != -1)
        glUniformMatrix4fv(location(Shader::U_WVP), 1, GL_FALSE, glm::value_ptr(wvp));
    if (location(Shader::U_IWVP) != -1) {
        // Computed only when the program reads it, as inverting a matrix for each draw is not
        // free.
        const glm::mat4 inverse = glm::inverse(wvp);
        glUniformMatrix4fv(location(Shader::U_IWVP), 1, GL_FALSE, glm::value_ptr(inverse));
    }
    if (location(Shader::U_VP) != -1)
        glUniformMatrix4fv(location(Shader::U_VP), 1, GL_FALSE, glm::value_ptr(viewProjection));
    if (location(Shader::U_W) != -1)
        glUniformMatrix4fv(location(Shader::U_W), 1, GL_FALSE, glm::value_ptr(m_worldMatrix.front()));
    if (location(Shader::U_EYE_POSITION) != -1)
        glUniform3fv(location(Shader::U_EYE_POSITION), 1, glm::value_ptr(eyePosition));
    if (location(Shader::U_TIME) != -1)
        glUniform1fv(location(Shader::U_TIME), 1, &m_time);
    // Sends all colours as one array; with more than one, the program must declare the uniform as
    // an array or GL rejects the call.
    if (location(Shader::U_COLOR) != -1 && !m_colors.empty())
        glUniform4fv(location(Shader::U_COLOR), static_cast<GLsizei>(m_colors.size()), glm::value_ptr(m_colors.front()));
    if (location(Shader::U_RIMLIGHT) != -1)
        glUniform1fv(location(Shader::U_RIMLIGHT), 1, &m_rimLight);
    if (location(Shader::U_UV0) != -1)
        glUniform2fv(location(Shader::U_UV0), 1, glm::value_ptr(m_uvOffset));
    if (location(Shader::U_UVT) != -1)
        glUniform2fv(location(Shader::U_UVT), 1, glm::value_ptr(m_uvScale));
}

void RenderProxy::AddDrawState(DrawSignature& signature) const {
    const Shader* shader = m_material ? m_material->GetShader() : nullptr;
    // The same conditions under which CanDraw refuses Draw, checked here without logging.
    if (!m_mesh || !shader || !m_material->GetMaterial() || m_worldMatrix.empty()) {
        signature.Add(uint8_t{0});  // nothing is drawn
        return;
    }
    signature.Add(m_mesh->GetId());
    signature.Add(shader);
    // The cast is there to call accessors on a const instance; they are used only to read here.
    auto& instance = const_cast<MaterialInstance&>(*m_material);
    signature.AddBytes(instance.GetValues(), instance.GetWordCount() * sizeof(float));
    MaterialManager& materials = MaterialManager::GetInstance();
    // Values shared by materials are added too, since a change in them can alter the picture while
    // this instance stays the same.
    signature.AddBytes(materials.GetGlobalValues(), materials.GetGlobalWordCount() * sizeof(float));
    for (const std::shared_ptr<Texture>& texture : instance.GetTextures()) {
        // An empty slot still adds a zero, so the same texture in a different slot gives a
        // different signature.
        signature.Add(texture ? texture->GetId() : uint64_t{0});
        // Pixels that may change under the same texture cannot be vouched for.
        if (texture && !texture->HasFixedContent()) signature.MarkVolatile();
    }
    // Draw picks a new random value each time, so equal state does not mean an equal picture. Time
    // is a stored value and can simply be added.
    if (shader->GetSlot(Shader::U_RAND).location != -1) signature.MarkVolatile();
    if (shader->GetSlot(Shader::U_TIME).location != -1) signature.Add(m_time);
    signature.AddBytes(m_worldMatrix.data(), m_worldMatrix.size() * sizeof(glm::mat4));
    signature.AddBytes(m_colors.data(), m_colors.size() * sizeof(glm::vec4));
    signature.Add(m_uvOffset);
    signature.Add(m_uvScale);
    signature.Add(m_rimLight);
    signature.Add(m_fullyLit);
}

}  // namespace KZ
