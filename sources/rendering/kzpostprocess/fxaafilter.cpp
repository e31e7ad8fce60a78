/*
 * Draws a list of shader passes over one quad, each pass tied to a kind that can be switched on or
 * off. Init must run first to register the pass and build the quad; Apply then refreshes the
 * switch from the configuration, and Draw checks it for each pass. The texture size set beforehand
 * feeds the shader's texel step.
 */
#include "rendering/kzpostprocess/fxaafilter.h"

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzvertexbuffer.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"

FxaaFilter::FxaaFilter() = default;

// Defined here because unique_ptr needs the complete Mesh type to delete it.
FxaaFilter::~FxaaFilter() = default;

void FxaaFilter::Init() {
    m_quad.reset();
    KZ::Shader* shader = KZ::ShaderManager::GetInstance().GetShader("FxaaFilter.fs", "FxaaFilter.vs", "");
    // The pass is registered even without a program; Draw tests for that again and skips it.
    if (!shader || shader->GetProgramID() == KZ::Shader::k_noProgram)
        Print(LogError, "FXAA: no program FxaaFilter; the pass draws nothing");
    m_passes.emplace_back(shader, k_fxaa);
    m_quad = std::make_unique<KZ::Mesh>();
    const float offset[2] = {0.0f, 0.0f};
    const float size[2] = {1.0f, 1.0f};
    KZ::VertexBuffer::InitQuad(*m_quad, offset, size);
}

// Overwrites whatever SetEnabled last stored for this kind.
void FxaaFilter::Apply() { m_enabled[k_fxaa] = ConfigManager::GetBoolVariable("FXAA"); }

bool FxaaFilter::IsAnyEnabled() const {
    for (const auto& entry : m_enabled)
        if (entry.second) return true;
    return false;
}

bool FxaaFilter::IsEnabled(int32_t kind) {
    // A kind never switched counts as off and is remembered as off.
    return m_enabled[kind];
}

void FxaaFilter::Draw() {
    GLboolean depthMask = GL_TRUE;
    // The caller's depth mask is remembered so that it is switched back on only if it was on
    // before.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    for (const auto& pass : m_passes) {
        KZ::Shader* shader = pass.first;
        const int32_t kind = pass.second;
        if (!IsEnabled(kind) || !shader || shader->GetProgramID() == KZ::Shader::k_noProgram || !m_quad) continue;
        shader->Use();
        if (kind == k_fxaa) {
            glEnable(GL_FRAMEBUFFER_SRGB);
            glDepthMask(GL_FALSE);
            auto location = [&](const char* name) { return shader->GetUniform(name).location; };
            // A location of -1 means the program has no such active uniform, so its value is
            // skipped.
            if (const int l = location("u_filterTexture"); l != -1) glUniform1i(l, 0);
            // Size of one texel in texture coordinates: a 1920 by 1080 source gives about 0.00052
            // and 0.00093. A size of 0, the default, gives 0 instead of a division by zero.
            const float w = m_textureSize.x > 0.0f ? 1.0f / m_textureSize.x : 0.0f;
            const float h = m_textureSize.y > 0.0f ? 1.0f / m_textureSize.y : 0.0f;
            if (const int l = location("u_inverseFilterTextureSize"); l != -1) glUniform3f(l, w, h, 0.0f);
            if (const int l = location("u_fxaaSpanMax"); l != -1) glUniform1f(l, 16.0f);
            if (const int l = location("u_fxaaReduceMin"); l != -1) glUniform1f(l, 1.0f / 12.0f);
            if (const int l = location("u_fxaaReduceMul"); l != -1) glUniform1f(l, 1.0f / 16.0f);
        }
        m_quad->Draw(*shader);
        if (depthMask) glDepthMask(GL_TRUE);
    }
}
