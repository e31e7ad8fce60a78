// What the tool draws at the hand each frame: the hovered and linked vertices, the tip in
// the mode's form, the intensity snap's slice and preview, and the calculation's progress.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configsettings.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "volume/octreedriver/dataslicerenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzconstants.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/drawcrosshair.h"
#include "toolchain/toolchain.h"

namespace {

// Taken from the analysis, because the rendered patch and the buffer passed to it must have the
// same side.
constexpr int k_patch = SnapAnalysis::k_side;
const glm::ivec4 k_linkedColour(9, 255, 0, 200);

glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

}  // namespace

// Turns the analysis's pixels into a position in project coordinates and a radius in scene units.
// T is the tip and F the side of the square. Columns run across it from -0.5 to just under 0.5,
// rows from 0 at the tip along -Z. The default column 256, row 256 gives u = 0 and w = -0.5, the
// centre of the square.
void SWCToolLogic::ApplySnap(const SnapResult& snap, const glm::mat4& R, const glm::vec3& T, float F, const glm::mat4& M) {
    const glm::vec3 X(R[0]), Z(R[2]);
    const float u = float(snap.column) / float(k_patch) - 0.5f;
    const float w = -float(snap.row) / float(k_patch);
    m_snappedPosition = T + F * (u * X + w * Z);
    const float s = snap.radius / float(k_patch);
    // The fourth component 0 keeps the translation out. If M * R scales evenly by k, the vector's
    // length is F * s * k * sqrt(3), so the division leaves F * s * k, the radius scaled like any
    // other length.
    m_radius = glm::length(glm::vec3(F * (M * R) * glm::vec4(s, s, s, 0.0f))) / std::sqrt(3.0f);
}

// Renders the square in front of the tip, reads it back, and sets m_snappedPosition and m_radius
// from it. An early return leaves both as the last successful run set them. It needs a current GL
// context, and reading the pixels back makes the frame wait for the GPU.
void SWCToolLogic::RunSnap(VoxelProject& project, const glm::vec3& tip) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const ITransformation* transformation = project.GetTransformation();
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    if (!controller || !transformation || !context || !context->world) return;
    const glm::mat4 M = transformation->GetScaledWorldMatrix();
    const glm::mat4 inverseM = transformation->GetInverseScaledWorldMatrix();
    // 1. The controller frame in project coordinates; it points along -Z.
    glm::mat4 pose = context->world->TransformMatrix(controller->GetPointerMatrix());
    pose[3] = glm::vec4(context->world->TransformPoint(controller->GetPosition()), 1.0f);
    const glm::mat4 R = inverseM * pose;
    // Deliberately not normalised: the axes carry the scale of inverseM, so F times an axis is a
    // length in project coordinates.
    const glm::vec3 X(R[0]), Y(R[1]), Z(R[2]);
    // F is the whole side of the analysed square, half the configured patch size: a setting of 0.1
    // gives a side of 0.05.
    const float F = Settings().GetFloatVariable(RightHand() ? "patchSizeR" : "patchSizeL") / 2.0f;
    // Written as a negated comparison so that a NaN is refused along with zero and negative sizes.
    if (!(F > 0.0f) || !std::isfinite(F)) return;
    const std::shared_ptr<DataSliceRenderer> slices = project.GetDataSliceRenderer();
    // 2. The outline of the analysed square.
    if (slices)
        for (const glm::vec3& corner : {tip - (F / 2) * X, tip + (F / 2) * X, tip - (F / 2) * X - F * Z})
            slices->AddVertex(Apply(M, corner), 0.0f, glm::ivec4(255));
    // 3. The slice frame.
    const glm::vec3 C = tip - (F / 2) * Z;
    // From the centre C, u reaches the side edge and v the edge farthest from the tip. w is a
    // short step along the normal; without it the frame would have no third axis and could not be
    // inverted.
    const glm::vec3 c = Apply(M, C), u = Apply(M, C + (F / 2) * X), v = Apply(M, C - (F / 2) * Z),
                    w = Apply(M, C + 0.01f * F * Y);
    // The columns are half sides, so local x and y from -1 to 1 cover the square and the inverse
    // maps scene points into that range. Local y = -1 is the edge at the tip, matching row 0 in
    // ApplySnap.
    const glm::mat4 frame(glm::vec4(u - c, 0.0f), glm::vec4(v - c, 0.0f), glm::vec4(w - c, 0.0f), glm::vec4(c, 1.0f));
    // 4. Render, and copy into the patch target.
    if (!m_patchTarget) {
        // Created at the first snap and reused afterwards.
        m_patchTarget = std::make_unique<KZ::RenderTarget>();
        m_patchTarget->Init(k_patch, k_patch, false, true, true, false);
    }
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    // The steps below bind other framebuffers, so the caller's two bindings are remembered here
    // and restored after the copy.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    KZ::RenderTarget* rendered = project.GetOctreeDriver().RenderSlice(glm::inverse(frame), glm::mat4(1.0f), true);
    if (rendered) {
        rendered->BindRead();
        m_patchTarget->BindDraw();
        // Source and destination have the same size, so each pixel is copied unchanged, with no
        // blending that would alter the brightness.
        glBlitFramebuffer(0, 0, k_patch, k_patch, 0, 0, k_patch, k_patch, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    if (slices) {
        // The three corners added earlier are drawn with this texture. A new early return between
        // adding them and EndSlices would leave them pending.
        slices->SetSliceTexture(m_patchTarget->GetColorTexture());
        slices->EndSlices();
    }
    // 5. Read back the chosen channel: 1 red (and any other value), 2 green, 3 blue, 4 alpha.
    const int channel = Settings().GetIntVariable(RightHand() ? "assistedTracingCh.R" : "assistedTracingCh.L");
    const int offset = channel == 2 ? 1 : channel == 3 ? 2 : channel == 4 ? 3 : 0;
    // Five bytes per pixel: four for the RGBA image and one for the single-channel plane behind
    // it, 1310720 bytes in all. Later calls find the size already right and allocate nothing.
    m_patchPixels.resize(size_t(k_patch) * k_patch * 5);
    uint8_t* rgba = m_patchPixels.data();
    uint8_t* plane = rgba + size_t(k_patch) * k_patch * 4;
    m_patchTarget->BindColorTexture(0);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // glGetTexImage writes the whole texture whatever the buffer's size, so another size must not
    // reach it.
    if (width != k_patch || height != k_patch) return;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Picks one byte of every four: for channel 3 the offset is 2, so pixel 10 comes from byte 42.
    for (size_t i = 0, n = size_t(k_patch) * k_patch; i < n; ++i) plane[i] = rgba[i * 4 + size_t(offset)];
    // 6-9. The analysis and the preview.
    ApplySnap(m_snap.Analyse(plane, size_t(k_patch)), R, tip, F, M);
    if (GeometryRenderer* renderer = m_services->geometry) {
        // Drawn after ApplySnap, so the preview shows this frame's position and radius.
        renderer->AddVertex(Apply(M, m_snappedPosition), 2.0f * m_radius, glm::ivec4(255, 0, 0, 200));
        renderer->EndSpheres();
    }
}

// `texture` and `shown` are the caller's cache for one label and must be kept together between
// frames. The text is rendered again only when it changes or when no texture exists, so a failed
// rendering is tried again on the next call.
void SWCToolLogic::DrawLabel(const std::string& text, const glm::vec3& at, KZ::TexturePtr& texture, std::string& shown) {
    GeometryRenderer* renderer = m_services->geometry;
    if (!renderer || !m_services->label) return;
    const glm::ivec2 size(92, 92);
    if (!texture || shown != text) {
        texture = m_services->label(text, texture, size, false);
        shown = text;
    }
    if (!texture) return;
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->AddVertex(at, 0.00025f, glm::ivec4(0, 0, 0, 255));
    renderer->EndBillboards();
}

void SWCToolLogic::DrawCursor(VoxelProject& project, SWCManager& skeleton, const glm::vec3& tip) {
    // Nothing is drawn during a capture, and the intensity snap, which is run from here, rests as
    // well.
    if (m_services->capturingKeyFrames && m_services->capturingKeyFrames()) return;
    GeometryRenderer* renderer = m_services->geometry;
    const ITransformation* transformation = project.GetTransformation();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!renderer || !transformation || !controller) return;
    const glm::mat4 M = transformation->GetScaledWorldMatrix();
    const bool linking = m_mode == SWCToolMode::Linking || m_mode == SWCToolMode::PathLinking;
    const float scale = ProjectScale() * SkeletonScale();
    // 1. The hovered vertex and the start of the path being linked.
    for (const int64_t id : {m_hoveredVertex, m_lastLinkedVertex}) {
        // -1 stands for no vertex.
        if (id == -1) continue;
        const glm::vec4 vertex = skeleton.GetVertex(id, !linking);
        // The vertex holds its radius in x and its position in y, z and w. The lower limit keeps
        // thin vertices visible: a scaled diameter of 0.001 is drawn as 0.002.
        renderer->AddVertex(Apply(M, glm::vec3(vertex.y, vertex.z, vertex.w)), std::max(0.002f, 2.0f * vertex.x * scale),
                            k_linkedColour);
        renderer->EndSpheres();
    }
    // 2.
    const glm::ivec4 tipColour = m_touchpadTouched ? glm::ivec4(100, 0, 0, 200) : glm::ivec4(0, 0, 255, 200);
    const glm::vec3 tipScene = GetControllerTipPosition(*controller);
    const bool snap = SnapOn();
    UnsharedLineRuns unshared;
    LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
    // 3.
    switch (m_mode) {
        case SWCToolMode::Trace:
            // The line from the current vertex to the tip needs a vertex to start from; without
            // one, only the tip is drawn.
            if (m_currentVertex != -1) {
                const glm::vec4 current = skeleton.GetVertex(m_currentVertex, true);
                renderer->AddVertex(Apply(M, glm::vec3(current.y, current.z, current.w)), 0.001f, tipColour);
                // RunSnap comes later, in the case below, so with the snap on this end uses the
                // position found by an earlier run.
                renderer->AddVertex(snap ? Apply(M, m_snappedPosition) : tipScene, 0.001f, tipColour);
                lines.EndLines();
                renderer->EndLineStrip();
            }
            [[fallthrough]];
        case SWCToolMode::Place:
            if (snap) {
                // Draws its own sphere at the snapped point, which takes the place of the tip's
                // cylinder or sphere.
                RunSnap(project, tip);
            } else if (Settings().GetBoolVariable("cylinderPreviewSWC")) {
                renderer->AddVertex(tipScene, m_radius, tipColour);
                // The second end lies 0.01 along the scene's y axis, so the preview stands upright
                // however the hand is turned.
                renderer->AddVertex(tipScene + glm::vec3(0.0f, 0.01f, 0.0f), m_radius, tipColour);
                lines.EndCylinders();
                renderer->EndCylinderStrip();
            } else {
                renderer->AddVertex(tipScene, 2.0f * m_radius, tipColour);
                lines.EndSpheres();
                renderer->EndSpheres();
            }
            break;
        case SWCToolMode::Delete:
            DrawCrosshair(*renderer, lines, tipScene, 0.01f, 0.001f, glm::ivec4(255, 0, 0, 127));
            break;
        case SWCToolMode::EditType: {
            const glm::vec4 colour = GetIndexedColorRGBA(m_swcType);
            renderer->AddVertex(tipScene, 0.01f, glm::ivec4(colour));
            renderer->EndSpheres();
            break;
        }
        case SWCToolMode::Sholl:
            // The marker disappears while the trigger is held.
            if (!IsButtonPressed(controller, KZ::VR::ButtonTrigger)) {
                renderer->AddVertex(tipScene, 0.0025f, glm::ivec4(50, 50, 120, 127));
                renderer->EndSpheres();
            }
            break;
        case SWCToolMode::Linking:
            DrawCrosshair(*renderer, lines, tipScene, 0.01f, 0.001f, glm::ivec4(0, 0, 255, 127));
            break;
        case SWCToolMode::PathLinking:
            DrawCrosshair(*renderer, lines, tipScene, 0.01f, 0.001f, glm::ivec4(0, 255, 0, 127));
            // Repeated on every frame for as long as the flag stays set.
            if (m_pathNotFound && m_services->notify) m_services->notify("Path not found", 200, 0.0001f);
            break;
        // Named singly instead of under a default, so that a compiler can warn when a new mode has
        // no case.
        case SWCToolMode::NodeHover:
        case SWCToolMode::Move:
        case SWCToolMode::HiddenSkeletons:
            break;
    }
}

// Follows the helper graph's run from the frame thread: it reports progress while the worker is
// busy, then handles the end once. `current` is the manager of the project now open and decides
// whether the result is announced.
void SWCToolLogic::PollCalculation(SWCManager* current) {
    const bool calculating = IsCalculating();
    if (calculating) {
        const int64_t done = m_calculationSkeleton ? m_calculationSkeleton->GetNumberOfNodesCalculated() : 0;
        // The count is checked because it is the divisor; 250 of 1000 nodes report 0.25.
        if (m_services->progress && m_calculationNodeCount > 0)
            m_services->progress(float(double(done) / double(m_calculationNodeCount)));
        return;
    }
    // Lowered below at the first poll after a run, so later idle frames stop here.
    if (!m_calculationShown) return;
    // The run has ended: the controls come back (on this thread, where the panel lives).
    m_calculationShown = false;
    if (SWCToolMenuHandler* menu = Menu()) menu->SetCalculationControlsEnabled(true);
    // A negative value lies outside the fractions 0 to 1 reported during a run. It is sent before
    // the result is looked at, so dropped and failed runs also end the progress.
    if (m_services->progress) m_services->progress(-1.0f);
    int64_t connections = 0;
    std::shared_ptr<SWCManager> skeleton;
    const bool finished = m_calculation.TakeResult(connections, skeleton);
    // Moving it out gives up the tool's hold on the manager, which can then be freed when this
    // function returns.
    std::shared_ptr<SWCManager> ran = std::move(m_calculationSkeleton);
    // A clear wanted during the run waits until here, because the worker was using the same
    // manager.
    if (m_clearAfterRun && ran) ran->ClearHelperGraph();
    m_clearAfterRun = false;
    // A result for a project that has closed since is not announced.
    if (!finished || !skeleton || skeleton.get() != current || connections == 0) return;
    // Reached only with at least one connection. A run that threw reports 0 and has already been
    // logged by the worker.
    char text[160];
    std::snprintf(text, sizeof text, "Calculation complete. Found %lld connections between %lld nodes.",
                  (long long)connections, (long long)m_calculationNodeCount);
    Print(LogInfo, "%s", text);
    if (m_services->notify) m_services->notify(text, 5000, 0.00016f);
    Pulse();
}
