// Slices are few and live for one frame: their vertices and indices stream from client
// memory, one draw call per slice.
#include "volume/octreedriver/dataslicerenderer.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztexture/kztexture.h"

// Has to run before Render, which draws nothing while the shader is null or has no program.
void DataSliceRenderer::Init() {
    m_shader = KZ::ShaderManager::GetInstance().GetShader("Slice.fs", "GlowGeometry.vs", "GeometryPlane.gs");
}

// Only the low eight bits of each colour component are kept, so 256 becomes 0 and -1 becomes 255.
void DataSliceRenderer::AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) {
    SliceVertex vertex{position, size, {uint8_t(colour.r & 0xff), uint8_t(colour.g & 0xff), uint8_t(colour.b & 0xff),
                                        uint8_t(colour.a & 0xff)}};
    m_vertices.push_back(vertex);
}

// Adds one entry per vertex since the last call, each holding the current slice texture, so set
// the texture first. Three corners make one slice: after nine vertices there are nine entries,
// which Render reads as three slices.
void DataSliceRenderer::EndSlices() {
    for (int32_t i = m_processedVertexCount; i < int32_t(m_vertices.size()); ++i) m_slices.push_back({i, m_sliceTexture});
    m_processedVertexCount = int32_t(m_vertices.size());
}

// Clearing the entries releases their hold on the textures, while the current slice texture stays
// set. The processed count must return to zero with the vertices, or EndSlices would skip the next
// frame's first ones.
void DataSliceRenderer::Reset() {
    m_vertices.clear();
    m_slices.clear();
    m_processedVertexCount = 0;
}

void DataSliceRenderer::Render(KZ::Camera* camera, const glm::mat4& world, RenderSchemes* schemes, OctreeDriver* driver) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    // With no buffers bound, the attribute and index pointers below are read as client memory
    // addresses instead of buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Slices are to be seen from both sides. Culling is switched on again at the end even when
    // nothing was drawn.
    glDisable(GL_CULL_FACE);
    // Whole slices only: a trailing partial one is not drawn.
    const size_t slices = m_slices.size() / 3;
    if (slices > 0 && camera != nullptr && m_shader != nullptr && m_shader->GetProgramID() != KZ::Shader::k_noProgram) {
        m_shader->Use();
        const glm::mat4 wv = camera->GetViewMatrix() * world;
        if (const GLint at = m_shader->GetSlot(KZ::Shader::U_WV).location; at != -1)
            glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(wv));
        if (const GLint at = m_shader->GetSlot(KZ::Shader::U_P).location; at != -1)
            glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(camera->GetProjectionMatrix()));
        const KZ::ProgramUniforms uniforms(*m_shader);
        if (m_shader->GetSlot(KZ::Shader::U_TEXTURE).location != -1) {
            // Unit 0 receives each slice's texture in the draw loop. Unit 5 is not bound here, so
            // the colour map must already be there.
            uniforms.Int("u_texture", 0);
            uniforms.Int("u_colormap", 5);
            // Uniforms keep their values in the program between draws, so the modes are cleared
            // before the current render's options set them.
            uniforms.Int("u_mapMode", 0);
            uniforms.Int("u_gradMode", 0);
            uniforms.Int("u_rgbaMode", 0);
            glm::mat4 colour(1.0f);
            RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
            if (render) {
                // COLORMAP takes precedence over ZMAP, and the driver's colour matrix is used only
                // when neither is on. In the other cases the matrix stays the identity.
                if (render->IsOptionEnabled("COLORMAP"))
                    uniforms.Int("u_mapMode", 1);
                else if (render->IsOptionEnabled("ZMAP"))
                    uniforms.Int("u_mapMode", 2);
                else if (driver)
                    colour = driver->GetColorMatrix();
                if (render->IsOptionEnabled("GRAD")) uniforms.Int("u_gradMode", 1);
                if (render->IsOptionEnabled("COLORRGB")) {
                    uniforms.Int("u_rgbaMode", 1);
                    glm::vec4 intensity(0.0f);
                    if (const auto* rgb = render->GetVec3Parameter("Intensity"))
                        intensity = glm::vec4(rgb->GetNativeValue(), 0.0f);
                    // The fourth channel's intensity is a separate float parameter, found by its
                    // uniform name; without one it stays zero.
                    for (const auto& parameter : render->GetFloatVect())
                        if (parameter.uniform == "u_intensity_alpha") intensity.w = parameter.GetNativeValue();
                    if (const GLint at = m_shader->GetUniform("u_intensity_rgba").location; at != -1)
                        glUniform4fv(at, 1, glm::value_ptr(intensity));
                }
                if (const auto* intensity = render->FindFloatParameter("Intensity"))
                    if (const GLint at = m_shader->GetUniform("u_intensity").location; at != -1)
                        glUniform1f(at, intensity->GetNativeValue());
            }
            if (const GLint at = m_shader->GetUniform("u_colorMatrix").location; at != -1)
                glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(colour));
        }
        const GLint pos = m_shader->GetSlot(KZ::Shader::A_POS).location;
        const GLint weight = m_shader->GetSlot(KZ::Shader::A_WEIGHT).location;
        const GLint colour = m_shader->GetSlot(KZ::Shader::A_COLOR).location;
        // The draws read straight from this vector, so it must not change until the last one has
        // been issued.
        const char* base = reinterpret_cast<const char*>(m_vertices.data());
        if (pos != -1) {
            glEnableVertexAttribArray(GLuint(pos));
            glVertexAttribPointer(GLuint(pos), 3, GL_FLOAT, GL_FALSE, sizeof(SliceVertex), base);
        }
        if (weight != -1) {
            glEnableVertexAttribArray(GLuint(weight));
            // The size follows three floats of position, at byte 12, and the colour follows the
            // size at byte 16. These offsets must match the packed SliceVertex.
            glVertexAttribPointer(GLuint(weight), 1, GL_FLOAT, GL_FALSE, sizeof(SliceVertex), base + 12);
        }
        if (colour != -1) {
            glEnableVertexAttribArray(GLuint(colour));
            // Colours are not normalised: a component of 255 reaches the shader as 255.0.
            glVertexAttribPointer(GLuint(colour), 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(SliceVertex), base + 16);
        }
        // Textures differ between slices, hence one draw each. The texture comes from the first of
        // the three entries; a null one leaves the previous binding in place.
        for (size_t j = 0; j < slices; ++j) {
            const SliceEntry& first = m_slices[3 * j];
            if (first.texture) first.texture->Bind(0);
            const GLuint indices[3] = {GLuint(first.vertex), GLuint(m_slices[3 * j + 1].vertex),
                                       GLuint(m_slices[3 * j + 2].vertex)};
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, indices);
            KZ::Statistics::GetInstance().AddDrawCall();
            // Three corners are submitted, but the slice is counted as the two triangles of its
            // parallelogram.
            KZ::Statistics::GetInstance().AddTriangles(2);
        }
        // Arrays left enabled would keep pointing into the vertex vector for later draws.
        for (GLint at : {pos, weight, colour})
            if (at != -1) glDisableVertexAttribArray(GLuint(at));
    }
    glEnable(GL_CULL_FACE);
}
