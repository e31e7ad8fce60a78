// The volume pass of the dense voxel renderer: saving the caller's state, converting the
// scene depth, ray-casting through the screen grid into the off-screen target and
// compositing the target back.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/screengrid.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztexture/kztexture.h"

namespace {


// glUniform1i writes to the program in use, so both callers call Use() on the shader first. A
// location of -1 means the linked program has no such uniform, and the call is skipped.
void SetTextureSlot(const KZ::Shader& shader, int unit) {
    const GLint at = shader.GetSlot(KZ::Shader::U_TEXTURE).location;
    if (at != -1) glUniform1i(at, unit);
}

}  // namespace

// Mode 0 replaces, 1 keeps the maximum, 2 adds, 3 blends with straight alpha and 4 with
// premultiplied alpha; any other value leaves the current blend state as it is. For a source of
// 0.3 with alpha 0.5 over 0.8, mode 3 gives 0.15 + 0.4 = 0.55 and mode 4 gives 0.3 + 0.4 = 0.7.
// Each blending case sets its equation, because GL_MAX would otherwise stay in force after mode 1.
void DenseVoxelRenderer::ApplyBlendMode(int32_t mode) {
    switch (mode) {
        case 0:
            glDisable(GL_BLEND);
            break;
        case 1:
            glEnable(GL_BLEND);
            glBlendEquation(GL_MAX);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case 2:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case 3:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case 4:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        default:
            break;
    }
}

// Draws with the program already in use; the shader argument only supplies attribute locations. A
// distorted pass takes the indexed grid, otherwise the covered hull is drawn if asked for and
// available, and failing that a single three-vertex cover. An empty grid index count stops all
// three.
void DenseVoxelRenderer::DrawGrid(const KZ::Shader* shader, bool hull) {
    // A program that failed to load would leave the fixed-function pipeline drawing.
    if (m_gridIndexCount <= 0 || shader == nullptr || shader->GetProgramID() == KZ::Shader::k_noProgram) return;
    const bool distorted = IsDistorted();
    // The outline of what the volume can cover: the pass shades no pixel beyond it.
    hull = hull && !distorted && m_hasCoveredArea && !m_coveredHull.empty() && m_hullVertexBuffer.Get() != 0;
    // The hull is uploaded by the first draw that needs it. While the flag stays set, later draws
    // such as the composite reuse the same buffer.
    if (hull && !m_hullUploaded) {
        glBindBuffer(GL_ARRAY_BUFFER, m_hullVertexBuffer.Get());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_coveredHull.size() * sizeof(ScreenGrid::Vertex)),
                     m_coveredHull.data(), GL_STREAM_DRAW);
        m_hullUploaded = true;
    }
    // This has to precede the attribute setup: glVertexAttribPointer records whichever array
    // buffer is bound when it is called.
    glBindBuffer(GL_ARRAY_BUFFER, distorted ? m_gridVertexBuffer.Get()
                                  : hull    ? m_hullVertexBuffer.Get()
                                            : m_coverVertexBuffer.Get());
    // Only the distorted path reads these indices; glDrawArrays ignores the element buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_gridIndexBuffer.Get());
    const GLint position = shader->GetSlot(KZ::Shader::A_POS).location;
    const GLint uv = shader->GetSlot(KZ::Shader::A_UV).location;
    const GLsizei stride = sizeof(ScreenGrid::Vertex);
    if (position != -1) {
        glEnableVertexAttribArray(static_cast<GLuint>(position));
        glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        // A divisor belongs to the attribute location and outlives the draw, so one left by an
        // instanced draw would make the vertices share a value here.
        glVertexAttribDivisor(static_cast<GLuint>(position), 0);
    }
    if (uv != -1) {
        glEnableVertexAttribArray(static_cast<GLuint>(uv));
        // The texture coordinate starts 8 bytes into the vertex, after the two position floats.
        glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<intptr_t>(8)));
        glVertexAttribDivisor(static_cast<GLuint>(uv), 0);
    }
    // The hull is a plain triangle list, so six vertices draw, and are counted as, two triangles.
    const GLsizei vertices = hull ? GLsizei(m_coveredHull.size()) : 3;
    if (distorted)
        glDrawElements(GL_TRIANGLES, m_gridIndexCount, GL_UNSIGNED_SHORT, nullptr);
    else
        glDrawArrays(GL_TRIANGLES, 0, vertices);
    KZ::Statistics::GetInstance().AddDrawCall();
    KZ::Statistics::GetInstance().AddTriangles(distorted ? m_gridIndexCount / 3 : vertices / 3);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (uv != -1) glDisableVertexAttribArray(static_cast<GLuint>(uv));
    if (position != -1) glDisableVertexAttribArray(static_cast<GLuint>(position));
}

// Must run before the pass changes the framebuffer, viewport or sRGB switch, or the pass's own
// values would be recorded as the caller's. EndVolumePass and RestoreFramebuffer put these values
// back.
void DenseVoxelRenderer::SaveState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_savedFramebuffer);
    glGetIntegerv(GL_VIEWPORT, m_savedViewport);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    m_savedDepthMask = depthMask == GL_TRUE;
    glGetIntegerv(GL_DEPTH_FUNC, &m_savedDepthFunc);
    // Both begin operations turn sRGB writing off; remembering it lets the end put it back,
    // so the scene drawn after the volume keeps its colour encoding.
    m_savedSRGB = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    // A scissor rectangle set by the caller is not replaced: ScissorToCoveredArea declines when
    // this is true.
    m_savedScissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

// Limits drawing to the covered area, given in normalised device coordinates as minimum in xy and
// maximum in zw. Returns true only if it switched the scissor test on, and the caller must then
// switch it off. With x = 0, width 1000 and horizontal limits -0.5 to 0.5, the edges are 250 - 2 =
// 248 and 750 + 2 = 752, a rectangle 504 pixels wide.
bool DenseVoxelRenderer::ScissorToCoveredArea(int x, int y, int width, int height) const {
    if (!m_hasCoveredArea || m_savedScissor || (m_foveated && m_distortion != 1.0f)) return false;
    const glm::vec4 a = glm::clamp(m_coveredArea, glm::vec4(-1.0f), glm::vec4(1.0f));
    // Two pixels of margin: the blocks' own limits round outward by one.
    const int x0 = x + int(std::floor((a.x * 0.5f + 0.5f) * float(width))) - 2;
    const int y0 = y + int(std::floor((a.y * 0.5f + 0.5f) * float(height))) - 2;
    const int x1 = x + int(std::ceil((a.z * 0.5f + 0.5f) * float(width))) + 2;
    const int y1 = y + int(std::ceil((a.w * 0.5f + 0.5f) * float(height))) + 2;
    glEnable(GL_SCISSOR_TEST);
    // glScissor accepts a negative origin, which the margin can produce, but rejects a negative
    // width or height.
    glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    return true;
}

// Binds nothing itself: it saves the caller's state, chooses the pass size and counts the pass. On
// false nothing was saved and size was not written, so callers must stop there.
bool DenseVoxelRenderer::BindPassTarget(const glm::ivec2& sizeOverride, glm::ivec2& size) {
    if (!m_renderTarget) {
        QVWARN("Volume pass started before the renderer was initialised");
        return false;
    }
    SaveState();
    // Depends on the viewport SaveState has just recorded.
    size = ScreenGrid::PassSize(m_foveated, m_distortion, m_targetSize, sizeOverride,
                                glm::ivec2(m_savedViewport[2], m_savedViewport[3]));
    // Whatever the pass draws replaces the target's picture.
    ++m_passCount;
    return true;
}

void DenseVoxelRenderer::ClearRenderTarget(const glm::ivec2& size) {
    m_renderTarget->Bind();
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Comes after the clear because glClear obeys the depth write mask, which this call turns off.
    SetCompositeState();
}

void DenseVoxelRenderer::SetCompositeState() {
    // The picture is laid over the scene without touching its depth, so geometry drawn after
    // the volume (translucent meshes) still tests against the scene's own depth.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Relies on the render target still holding the picture of the previous pass, so it neither clears
// nor resizes it, and m_passCount stays the same. The first two stage marks are issued back to
// back so that, with the two from EndVolumePass, a listener sees the same sequence as in a full
// pass.
void DenseVoxelRenderer::CompositeLastPicture() {
    if (!m_renderTarget) return;
    SaveState();
    if (m_stageMark) m_stageMark(k_passBegun);
    if (m_stageMark) m_stageMark(k_depthDone);
    // As after a conversion: the composite writes linear values and the end restores sRGB.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_BLEND);
    SetCompositeState();
    EndVolumePass();
}

void DenseVoxelRenderer::BeginVolumePass(const KZ::Camera& camera, bool multisampled, const glm::ivec2& sizeOverride) {
    if (ConvertSceneDepth(camera, multisampled, sizeOverride, false)) BeginMarch();
}

// Draws the scene depth into m_depthTarget as distances and prepares the size BeginMarch uses.
// With compare the old distances are kept and an occlusion query notes whether any fragment was
// written, which SceneDistanceChanged reads later. The caller's state remains saved, so an ending
// call must still follow a true result.
bool DenseVoxelRenderer::ConvertSceneDepth(const KZ::Camera& camera, bool multisampled, const glm::ivec2& sizeOverride,
                                           bool compare) {
    glm::ivec2 size;
    if (!BindPassTarget(sizeOverride, size)) return false;
    if (m_stageMark) m_stageMark(k_passBegun);
    GLint savedProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
    // A target of another size holds no distances to compare with.
    int heldWidth = 0, heldHeight = 0;
    // Read before Resize, after which the sizes would match every time.
    m_depthTarget->GetSize(heldWidth, heldHeight);
    compare = compare && heldWidth == size.x && heldHeight == size.y;
    m_depthTarget->Resize(size.x, size.y);
    m_renderTarget->Resize(size.x, size.y);
    m_passSize = size;
    glDisable(GL_FRAMEBUFFER_SRGB);

    KZ::Shader* depthShader = multisampled ? m_depthShaderMS : m_depthShader;
    if (depthShader != nullptr) {
        depthShader->Use();
        // The depth to convert must already be on unit 4, as nothing here binds it. BeginMarch
        // later puts the converted distances on the same unit.
        SetTextureSlot(*depthShader, 4);
        const KZ::ProgramUniforms uniforms(*depthShader);
        uniforms.Vec2("u_size", glm::vec2(static_cast<float>(m_savedViewport[2]), static_cast<float>(m_savedViewport[3])));
        // Maps eye space to model space; the eye space origin sent through it below is therefore
        // the camera position in the volume's own coordinates.
        const glm::mat4 toModel = glm::inverse(camera.GetViewMatrix() * m_world);
        uniforms.Mat4("u_IWV", toModel);
        const glm::vec4 origin = toModel * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        uniforms.Vec3("u_origin", glm::vec3(origin) / origin.w);
        uniforms.Mat4("u_IP", glm::inverse(camera.GetProjectionMatrix()));
        uniforms.Int("u_compare", compare ? 1 : 0);
    }
    m_depthTarget->Bind();
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_BLEND);
    if (compare) {
        // The pass reads the distances it overwrites.
        m_depthTarget->BindTexture(7);
        // Makes earlier writes to the texture visible to the reads of this draw. Reading and
        // writing the same texture is defined only for a single read and write of each texel after
        // a barrier.
        glTextureBarrier();
        if (m_depthQuery == 0) glGenQueries(1, &m_depthQuery);
        glBeginQuery(GL_ANY_SAMPLES_PASSED, m_depthQuery);
    } else {
        // Done before the scissor is set, since glClear obeys it too: pixels outside the covered
        // area must also hold 1 and not an older distance. The compare path cannot clear, as it
        // needs the old values.
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const bool limited = ScissorToCoveredArea(0, 0, size.x, size.y);
    DrawGrid(depthShader, true);
    if (limited) glDisable(GL_SCISSOR_TEST);
    if (compare) {
        glEndQuery(GL_ANY_SAMPLES_PASSED);
        // The depth target must not stay bound for sampling while a later pass draws into it.
        glActiveTexture(GL_TEXTURE7);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        m_compared = true;
    } else {
        // Keeps SceneDistanceChanged from reading the result of an earlier query.
        m_compared = false;
    }
    // Back to the caller's program behind the cache's back; keep the cache truthful.
    glUseProgram(static_cast<GLuint>(savedProgram));
    KZ::Shader::s_currentProgram = savedProgram;
    if (m_stageMark) m_stageMark(k_depthDone);
    return true;
}

// Answers once per comparison: the flag is dropped on reading, so a second call, like a call
// without a comparison, reports a change. Fetching GL_QUERY_RESULT waits for the GPU to finish the
// query.
bool DenseVoxelRenderer::SceneDistanceChanged() {
    if (!m_compared || m_depthQuery == 0) return true;
    GLuint any = 1;
    glGetQueryObjectuiv(m_depthQuery, GL_QUERY_RESULT, &any);
    m_compared = false;
    return any != 0;
}

// Needs a successful ConvertSceneDepth first, which sets m_passSize and fills the distances bound
// here. Leaves the render target bound for RenderVolume.
void DenseVoxelRenderer::BeginMarch() {
    ClearRenderTarget(m_passSize);
    m_depthTarget->BindTexture(4);
    ApplyBlendMode(m_volumeBlendMode);
    if (!m_octreeMaskMode) m_maskTexture.Bind(6);
}

// Stands in for ConvertSceneDepth and BeginMarch when no distances are wanted; units 4 and 6 keep
// whatever is bound to them.
void DenseVoxelRenderer::BeginPassWithoutDepth(const glm::ivec2& sizeOverride) {
    glm::ivec2 size;
    if (!BindPassTarget(sizeOverride, size)) return;
    m_renderTarget->Resize(size.x, size.y);
    m_passSize = size;
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_BLEND);
    ClearRenderTarget(size);
    ApplyBlendMode(m_volumeBlendMode);
}

// Unit 3 is the one RenderVolume assigns to u_texture.
void DenseVoxelRenderer::BindRenderTargetTexture() {
    if (m_renderTarget) m_renderTarget->BindColorTexture(3);
}

// Hands the shader its inputs and draws once into the bound target. It does not call Use() on the
// shader. The unit numbers below must agree with the binds elsewhere: 3 in
// BindRenderTargetTexture, 4 and 6 in BeginMarch.
void DenseVoxelRenderer::RenderVolume(const KZ::Camera& camera, KZ::Shader* shader, const glm::vec3& headPosition) {
    if (shader == nullptr) return;
    m_distanceFade = ConfigManager::GetBoolVariable("distanceFade");
    const glm::mat4& view = camera.GetViewMatrix();
    const glm::mat4& projection = camera.GetProjectionMatrix();
    const KZ::ProgramUniforms uniforms(*shader);
    uniforms.Mat4("u_cameraTransform", m_inverseWorld * camera.GetInverseViewMatrix());
    uniforms.Mat4("u_View", view);
    uniforms.Int("u_voxels", 0);
    uniforms.Int("u_voxelsG", 1);
    uniforms.Int("u_noise", 2);
    uniforms.Int("u_texture", 3);
    uniforms.Int("u_depth", 4);
    uniforms.Int("u_colormap", 5);
    uniforms.Int("u_mask", 6);
    uniforms.Float("u_maskType", m_octreeMaskMode ? 1.0f : 0.0f);
    uniforms.Int("u_overlapMask", m_bitMode ? 1 : 0);
    uniforms.UInt("u_overlapMaskID", m_maskValue);
    uniforms.Vec3("u_map", m_mapSize * 0.5f);
    // Moves the sine from -1..1 to 0..1, so a time of 0 gives 0.5.
    uniforms.Float("u_time", (std::sin(4.0f * m_time) + 1.0f) * 0.5f);
    uniforms.Mat4("u_colorMatrix", m_colorMatrix);
    uniforms.Mat4("u_roiITransform", m_roiInverseTransform);
    uniforms.Int("u_fillCarved", m_fillCarved);
    uniforms.Int("u_distanceFade", m_distanceFade ? 1 : 0);
    uniforms.Int("u_planeSize", m_cutPlaneCount);
    // The whole array is sent each time, so m_cutPlanes must hold at least k_cutPlaneCount
    // entries; u_planeSize carries the current count.
    uniforms.Vec4Array("u_planeList[0]", m_cutPlanes.data(), k_cutPlaneCount);
    uniforms.Mat4("u_IWVP", glm::inverse(projection * view * m_world));
    uniforms.Mat4("u_W", m_world);
    uniforms.Mat4("u_IW", m_inverseWorld);
    // The mean length of the three axis columns: axes scaled by 1, 2 and 3 give 2.
    const float scale = (glm::length(glm::vec3(m_world[0])) + glm::length(glm::vec3(m_world[1])) +
                         glm::length(glm::vec3(m_world[2]))) *
                        0.33333334f;
    uniforms.Float("u_scale", scale);
    uniforms.Vec3("u_headPosition", glm::vec3(m_inverseWorld * glm::vec4(headPosition, 1.0f)));
    uniforms.Float("u_headClippingRadius", ConfigManager::GetFloatVariable("headClippingRadius"));
    uniforms.UInt("u_selectedMaskID", m_selectedMaskID);
    // A new offset for every draw, in steps of 1/1024 from 0 up to but not including 1; a value of
    // 1536 leaves 512 and gives 0.5. Separate variables fix which call comes first, as the order
    // of evaluating function arguments is unspecified.
    const int first = std::rand();
    const int second = std::rand();
    uniforms.Vec2("u_noise_vec2", glm::vec2(static_cast<float>(second % 1024) / 1024.0f,
                                            static_cast<float>(first % 1024) / 1024.0f));
    if (m_noiseTexture) m_noiseTexture->Bind(2);
    DrawGrid(shader);
}

void DenseVoxelRenderer::RestoreSavedState() {
    // GL_FRAMEBUFFER sets both the read and the draw binding to the saved draw framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_savedFramebuffer));
    glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
}

// Returns to the caller's framebuffer and lays the render target over it. SaveState must have run
// for this pass, since the viewport, depth settings and sRGB switch all come from it.
void DenseVoxelRenderer::EndVolumePass() {
    if (!m_renderTarget) return;
    if (m_stageMark) m_stageMark(k_marchDone);
    m_maskTexture.Unbind();
    ApplyBlendMode(m_compositeBlendMode);
    RestoreSavedState();
    if (m_blitShader != nullptr) {
        m_blitShader->Use();
        SetTextureSlot(*m_blitShader, 0);
        const KZ::ProgramUniforms uniforms(*m_blitShader);
        uniforms.Float("u_distortion", m_distortion);
        // A full-size picture is laid over pixel for pixel: one texel read, no filtering.
        const bool exact = !IsDistorted() && m_passSize == glm::ivec2(m_savedViewport[2], m_savedViewport[3]);
        // A 1280 by 720 pass shown in a 1920 by 1080 viewport is not exact and gets 0.
        uniforms.Int("u_exact", exact ? 1 : 0);
        if (const GLint at = uniforms.At("u_origin"); at != -1) glUniform2i(at, m_savedViewport[0], m_savedViewport[1]);
    }
    m_renderTarget->BindColorTexture(0);
    // Here the rectangle is offset by the viewport's origin, because the draw goes to the caller's
    // framebuffer and not to a target starting at 0, 0.
    const bool limited =
        ScissorToCoveredArea(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    DrawGrid(m_blitShader, true);
    if (limited) glDisable(GL_SCISSOR_TEST);
    // The area serves one pass only. It is dropped after the draw, which still needs it for both
    // the scissor and the hull.
    m_hasCoveredArea = false;
    glDepthMask(m_savedDepthMask ? GL_TRUE : GL_FALSE);
    glDepthFunc(static_cast<GLenum>(m_savedDepthFunc));
    glEnable(GL_DEPTH_TEST);
    if (m_savedSRGB) glEnable(GL_FRAMEBUFFER_SRGB);
    // Cleared so that a later RestoreFramebuffer does not switch sRGB writing on again from this
    // pass's record.
    m_savedSRGB = false;
    if (m_stageMark) m_stageMark(k_compositeDone);
}

// Ends a pass without compositing it. The covered area is dropped even when there is no target, so
// it cannot limit a later pass.
void DenseVoxelRenderer::RestoreFramebuffer() {
    m_hasCoveredArea = false;
    if (!m_renderTarget) return;
    RestoreSavedState();
    glDepthMask(m_savedDepthMask ? GL_TRUE : GL_FALSE);
    glDepthFunc(static_cast<GLenum>(m_savedDepthFunc));
    glEnable(GL_DEPTH_TEST);
    if (m_savedSRGB) {
        glEnable(GL_FRAMEBUFFER_SRGB);
        m_savedSRGB = false;
    }
}
