// Slices of the volume: one ray-cast pass through an arbitrary view into the renderer's
// target, and the three orthogonal patches made from it.
#include <epoxy/gl.h>

#include <cmath>

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "volume/octreedriver/dataslicerenderer.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"

namespace {

// Shared by the slice pass, the patch targets and the copy between them, which therefore matches
// pixel for pixel.
constexpr int k_sliceSide = 512;


}  // namespace

// Draws the volume's blocks with the slice render's program, using the current render's settings,
// and returns the renderer's own target. The next slice overwrites that target, so a caller that
// wants to keep the image must copy it.
KZ::RenderTarget* OctreeDriver::RenderSlice(const glm::mat4& view, const glm::mat4& projection, bool useIntensity) {
    if (m_renderer == nullptr) return nullptr;
    m_renderer->SetVolumeBlendMode(0);
    RenderSchemes::Render* current = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    RenderSchemes::Render* slice = m_renderSchemes ? m_renderSchemes->GetSliceRender() : nullptr;
    if (current == nullptr || slice == nullptr || m_transformation == nullptr) {
        // Nothing to slice with: the target is returned as the last pass left it.
        QVWARN("Slice refused: the project has no slice render");
        return m_renderer->GetRenderTarget();
    }
    KZ::Camera camera;
    camera.SetMatrices(view, projection);
    // Foveation is switched off for this pass and put back at the end; the early returns above
    // come before the change.
    const bool foveated = m_renderer->IsFoveated();
    m_renderer->SetFoveated(false);

    // Parameters the render lacks leave their uniforms at the program's defaults.
    const bool rgb = current->IsOptionEnabled("COLORRGB");
    // The option is matched to the current render before GetShader is called, so that the program
    // fetched is the one for that option.
    slice->EnableOption("COLORRGB", rgb, false);
    KZ::Shader& program = slice->GetShader();
    program.Use();
    const KZ::ProgramUniforms uniforms(program);
    if (rgb) {
        glm::vec4 intensity(1.0f);
        // Without useIntensity the channels keep a factor of one. With it, a missing parameter
        // counts as zero here, whereas the single intensity further down falls back to one.
        if (useIntensity) {
            const auto* colour = current->GetVec3Parameter("Intensity");
            const auto* fourth = current->FindFloatParameter("Intensity  Ch. 4");
            intensity = glm::vec4(colour ? colour->GetNativeValue() : glm::vec3(0.0f), fourth ? fourth->GetNativeValue() : 0.0f);
        }
        uniforms.Vec4("u_intensity_rgba", intensity);
        const std::pair<const char*, const char*> channels[] = {{"u_channelContrasts", "Contrast"},
                                                                {"u_channelThresholdsLow", "RGBA Threshold Low"},
                                                                {"u_channelThresholdsHigh", "RGBA Threshold High"},
                                                                {"u_channelWindowsLow", "RGBA Window Low"},
                                                                {"u_channelWindowsHigh", "RGBA Window High"}};
        for (const auto& [uniform, name] : channels)
            if (const auto* parameter = current->GetVec4Parameter(name)) uniforms.Vec4(uniform, parameter->GetNativeValue());
    } else {
        uniforms.Float("u_useZMap", current->IsOptionEnabled("ZMAP") ? 1.0f : 0.0f);
    }
    if (const auto* contrast = current->FindFloatParameter("Contrast")) uniforms.Float("u_contrast", contrast->GetNativeValue());
    const auto* intensity = current->FindFloatParameter("Intensity");
    uniforms.Float("u_intensity", useIntensity ? (intensity ? intensity->GetNativeValue() : 1.0f) : 1.0f);
    if (const auto* window = current->GetVec2Parameter("Window")) {
        uniforms.Vec2("u_select", window->GetNativeValue());
        uniforms.Vec2("u_window", window->GetNativeValue());
    }
    if (const auto* threshold = current->GetVec2Parameter("Threshold")) uniforms.Vec2("u_threshold", threshold->GetNativeValue());
    // The value stays in the program after the pass, so it is set back to 0 once the blocks are
    // drawn.
    uniforms.Int("u_slice", 1);

    m_renderer->BeginPassWithoutDepth(glm::ivec2(k_sliceSide, k_sliceSide));
    // The draw list and eye position are the driver's own members: after this call they describe
    // the slice, not an earlier view.
    m_drawList.clear();
    const aabbf B = m_transformation->GetBounds();
    // The eye is moved into model space, the space of the bounds, before blocks are collected.
    m_drawEyePosition = glm::vec3(m_transformation->GetInverseModelMatrix() * glm::vec4(DrawHeadPosition(camera), 1.0f));
    if (m_nodeCount > 0) {
        if (m_resolutionMode != 0) {
            std::set<uint64_t> discarded;
            CollectDrawBlocksAtLevel(0, B, discarded);
        } else {
            CollectDrawBlocks(0, B);
        }
    }
    // The tiny lower limit keeps a flat volume from causing a division by zero below.
    const glm::vec3 extent = glm::max(B.max - B.min, glm::vec3(1e-20f));
    for (const DrawEntry& entry : m_drawList) {
        program.Use();
        // Block corners are passed as fractions of the whole volume: in bounds from 0 to 200, a
        // block from 50 to 100 gets 0.25 and 0.5.
        uniforms.Vec3("u_bbMin", (entry.bounds.min - B.min) / extent);
        uniforms.Vec3("u_bbMax", (entry.bounds.max - B.min) / extent);
        DrawBlock(camera, entry.id, entry, &program);
    }
    program.Use();
    uniforms.Int("u_slice", 0);
    m_renderer->RestoreFramebuffer();
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    m_renderer->SetFoveated(foveated);
    return m_renderer->GetRenderTarget();
}

// For each of three perpendicular planes through the patch position, adds three corners to the
// slice list, ray-casts the plane into the renderer's target and copies the result into a texture
// of its own. Drawing happens later, in DataSliceRenderer::Render.
void OctreeDriver::RenderOrthogonalPatches() {
    if (!m_orthogonalPatchesEnabled) return;
    if (!m_dataSlices || m_transformation == nullptr || m_renderer == nullptr) return;
    const glm::vec3 P = m_orthogonalPatchPosition;
    const glm::mat4 T = m_orthogonalPatchTransform;
    const float s = m_orthogonalPatchValue;
    // An edge of zero (or not a number) has no view to render through: nothing is added.
    if (!(s > 0.0f) || !std::isfinite(s)) return;
    // glm takes columns: the second matrix turns 90 degrees about z and the third 90 degrees about
    // x. Each patch spans the first and third columns of its rotation, so with an identity
    // transform the planes are xz, yz and xy.
    const glm::mat4 rotations[3] = {
        glm::mat4(1.0f),
        glm::mat4(glm::vec4(0, 1, 0, 0), glm::vec4(-1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1)),
        glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, -1, 0, 0), glm::vec4(0, 0, 0, 1))};
    // The slice passes and copies below change both bindings, so the caller's framebuffers are
    // noted here and bound again at the end.
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    const glm::mat4 W = m_transformation->GetModelMatrix();
    const std::shared_ptr<DataSliceRenderer> slices = m_dataSlices;
    auto world = [&W](const glm::vec3& p) { return glm::vec3(W * glm::vec4(p, 1.0f)); };
    for (int n = 0; n < 3; ++n) {
        const glm::mat4 R = T * rotations[n];
        const glm::vec3 r0(R[0]), r1(R[1]), r2(R[2]);
        // A is the corner joined to both others, so the fourth is Bc + C - A. With P at the
        // origin, s = 2 and no rotation, A is (-1, 0, 1), Bc (1, 0, 1) and C (-1, 0, -1), which
        // puts the fourth at (1, 0, -1).
        const glm::vec3 A = P + (s / 2.0f) * (r2 - r0);
        const glm::vec3 Bc = P + (s / 2.0f) * (r0 + r2);
        const glm::vec3 C = P - (s / 2.0f) * (r0 + r2);
        for (const glm::vec3& corner : {A, Bc, C}) slices->AddVertex(world(corner), 0.0f, glm::ivec4(0));

        const glm::vec3 O = world(P);
        const glm::vec3 X = world(P + (s / 2.0f) * r0);
        const glm::vec3 Y = world(P - (s / 2.0f) * r2);
        const glm::vec3 Z = world(P + 0.01f * s * r1);
        // F maps the clip cube onto the patch, so its inverse as the view, with an identity
        // projection, makes the patch fill the target exactly. A lands at x = -1, y = -1, Bc at x
        // = 1, y = -1 and C at x = -1, y = 1. In depth the cube reaches 0.01 * s to either side of
        // the plane.
        const glm::mat4 F(glm::vec4(X - O, 0.0f), glm::vec4(Y - O, 0.0f), glm::vec4(Z - O, 0.0f), glm::vec4(O, 1.0f));
        // Intensity is left out of the image because DataSliceRenderer::Render passes it to its
        // own shader when the patch is drawn.
        KZ::RenderTarget* target = RenderSlice(glm::inverse(F), glm::mat4(1.0f), false);
        // Each plane needs its own target, since RenderSlice returns the same one each time. They
        // are created on first use and kept for later frames.
        if (!m_patchTargets[n]) {
            m_patchTargets[n] = std::make_shared<KZ::RenderTarget>();
            m_patchTargets[n]->Init(k_sliceSide, k_sliceSide, false, false, true, false);
        }
        if (target) {
            target->BindRead();
            m_patchTargets[n]->BindDraw();
            glBlitFramebuffer(0, 0, k_sliceSide, k_sliceSide, 0, 0, k_sliceSide, k_sliceSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // The texture must be set before EndSlices, which stores it with the three corners added
        // above.
        slices->SetSliceTexture(m_patchTargets[n]->GetColorTexture());
        slices->EndSlices();
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
}
