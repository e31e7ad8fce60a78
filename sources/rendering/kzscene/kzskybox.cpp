// The sky of a Model: a cube map on a unit cube around the eye, or a flat green-screen clear.
#include <epoxy/gl.h>

#include <cstdio>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"

namespace KZ {

namespace {

// Twelve triangles, positions only.
constexpr float k_cube[36 * 3] = {
    1, -1, -1, 1, -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, -1, -1, 1,  -1, -1, -1,
    -1, 1, -1, -1, 1, -1, -1, 1,  1,  -1, -1, 1,  -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,
    -1, 1, 1,  -1, 1, -1, -1, -1, -1, -1, -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,
    -1, -1, 1, -1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,  -1, 1,  -1, -1, -1, -1,
    1, -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1,
};
static_assert(sizeof(k_cube) == 432);

constexpr int32_t k_noSky = -1;
constexpr int32_t k_greenScreen = -2;
// The sky the shipped settings start with.
constexpr int32_t k_defaultSky = 0;

std::string SkyTextureName(int32_t skyNumber) {
    char name[32];
    std::snprintf(name, sizeof(name), "skybox_%d.pvr", skyNumber);
    return name;
}

}  // namespace

void Model::LoadSkybox(bool createGeometry, int32_t skyNumber) {
    if (createGeometry) {
        m_skyShader = ShaderManager::GetInstance().GetShader("skybox.fs", "skybox.vs", "");
        m_skyBuffer = CreateGLBuffer();
        glBindBuffer(GL_ARRAY_BUFFER, m_skyBuffer.Get());
        glBufferData(GL_ARRAY_BUFFER, sizeof(k_cube), k_cube, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    m_skyNumber = skyNumber;
    if (skyNumber < 0)
        return;
    // A number without a texture (from an older or damaged settings file, a room or a host
    // program) shows the default sky; said once, as the number is loaded once per change.
    TextureManager& textures = TextureManager::GetInstance();
    const std::string wanted = SkyTextureName(skyNumber);
    if (textures.HasTexture(wanted)) {
        m_skyTexture = textures.GetTexture(wanted, true);
        return;
    }
    const std::string fallback = SkyTextureName(k_defaultSky);
    if (skyNumber == k_defaultSky || !textures.HasTexture(fallback)) {
        QVWARN("The sky %d has no texture %s, nor is there a default sky to show instead; no sky is drawn.",
               skyNumber, wanted.c_str());
        m_skyTexture.reset();
        return;
    }
    QVWARN("The sky %d has no texture %s; the default sky %d is shown instead.", skyNumber, wanted.c_str(),
           k_defaultSky);
    m_skyTexture = textures.GetTexture(fallback, true);
}

bool Model::SkyClearsView(int32_t skyNumber) { return skyNumber == k_greenScreen; }

void Model::DrawSkybox(const Camera& camera, int32_t skyNumber) {
    if (skyNumber != m_skyNumber)
        LoadSkybox(false, skyNumber);
    if (skyNumber == k_greenScreen) {
        const uint32_t argb = static_cast<uint32_t>(ConfigManager::GetIntVariable("greenScreenColorARGB"));
        glDisable(GL_FRAMEBUFFER_SRGB);
        glClearColor(static_cast<float>((argb >> 16) & 0xFF) * 0.003921569f,
                     static_cast<float>((argb >> 8) & 0xFF) * 0.003921569f,
                     static_cast<float>(argb & 0xFF) * 0.003921569f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_FRAMEBUFFER_SRGB);
        return;
    }
    if (skyNumber == k_noSky || skyNumber < 0)
        return;
    // Without geometry or a program (LoadSkybox never made them), or without any sky texture,
    // there is nothing to draw.
    if (!m_skyBuffer || !m_skyShader || !m_skyTexture)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, m_skyBuffer.Get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glm::mat4 view = camera.GetViewMatrix();
    // The sky turns fully with the eye and moves at a fortieth of its movement.
    view[3] = glm::vec4(glm::vec3(view[3]) * 0.025f, 1.0f);
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * view;
    // At the far depth: with the depth test on, pixels the scene already covers are rejected
    // before their fragments are shaded, so drawn after the opaque scene the sky costs only
    // what shows of it; drawn first it fills the view as before. Clipping is unchanged.
    glDepthMask(GL_FALSE);
    glDepthRange(1.0, 1.0);
    m_skyShader->Use();
    if (m_skyTexture && m_skyTexture->GetName() != Texture::k_noName)
        glBindTexture(GL_TEXTURE_CUBE_MAP, m_skyTexture->GetName());
    const Shader::Uniform vp = m_skyShader->GetUniform("u_VP");
    if (vp.location != -1)
        glUniformMatrix4fv(vp.location, 1, GL_FALSE, glm::value_ptr(viewProjection));
    const Shader::Uniform brightness = m_skyShader->GetUniform("u_brightness");
    if (brightness.location != -1) {
        const float value = ConfigManager::GetFloatVariable("skyboxBrightness");
        glUniform1fv(brightness.location, 1, &value);
    }
    glDrawArrays(GL_TRIANGLES, 0, 36);
    glDepthRange(0.0, 1.0);
    glDepthMask(GL_TRUE);
    // Later draws of the scene find attribute 0 as the room's mesh leaves it: off.
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace KZ
