// The volume draw of the octree driver: the choice of blocks for a view (view-dependent,
// fixed level, or every finest block), and each block's ray cast through the dense voxel
// renderer with the current render.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/screengrid.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Blocks this far from the eye (world units) are not drawn.
constexpr float k_drawDistanceLimit = 7.0f;

// The screen rectangle (normalised device coordinates: low x, low y, high x, high y) a box
// can cover; false when a corner lies behind the eye.
bool ProjectedArea(const glm::mat4& clipFromModel, const aabbf& box, glm::vec4& area) {
    glm::vec2 low(1e30f), high(-1e30f);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                               (i & 4) ? box.max.z : box.min.z);
        const glm::vec4 clip = clipFromModel * glm::vec4(corner, 1.0f);
        if (!(clip.w > 1e-6f)) return false;
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        low = glm::min(low, ndc);
        high = glm::max(high, ndc);
    }
    low = glm::clamp(low, glm::vec2(-1.0f), glm::vec2(1.0f));
    high = glm::clamp(high, glm::vec2(-1.0f), glm::vec2(1.0f));
    area = glm::vec4(low, high);
    return true;
}

// Limits a block's full-viewport pass to the pixels its box can cover: outside them the pass
// would only copy what the target already holds. False (no limit) when a corner lies behind
// the eye or the grid is distorted.
bool ScissorToBox(const glm::mat4& clipFromModel, const aabbf& box) {
    glm::vec4 area;
    if (!ProjectedArea(clipFromModel, box, area)) return false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int x0 = viewport[0] + int(std::floor((area.x * 0.5f + 0.5f) * float(viewport[2]))) - 1;
    const int y0 = viewport[1] + int(std::floor((area.y * 0.5f + 0.5f) * float(viewport[3]))) - 1;
    const int x1 = viewport[0] + int(std::ceil((area.z * 0.5f + 0.5f) * float(viewport[2]))) + 1;
    const int y1 = viewport[1] + int(std::ceil((area.w * 0.5f + 0.5f) * float(viewport[3]))) + 1;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    return true;
}

// Pixels per radian of the camera over the current viewport's height.
float PixelsPerRadian(const KZ::Camera& camera) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float scale = camera.GetProjectionMatrix()[1][1];
    const float pixels = float(viewport[3]) * 0.5f * scale;
    return pixels > 0.0f && std::isfinite(pixels) ? pixels : 1.0f;
}

}  // namespace

glm::mat4 OctreeDriver::GetColorMatrix() const {
    return m_renderer ? m_renderer->GetColorMatrix() : glm::mat4(1.0f);
}

void OctreeDriver::EnableOrthogonalPatches(bool enable) {
    m_orthogonalPatchesEnabled = enable;
    m_orthogonalPatchValue = 0.0f;
}

void OctreeDriver::SetOrthogonalPatches(const glm::vec3& position, const glm::mat4& transform, float value) {
    m_orthogonalPatchPosition = position;
    m_orthogonalPatchTransform = transform;
    m_orthogonalPatchValue = value;
}

float OctreeDriver::GetBlockDistance(const DrawEntry& entry) const {
    const glm::vec3 c = entry.bounds.Center();
    const glm::vec3 h = (entry.bounds.max - entry.bounds.min) * 0.5f;
    const glm::vec3 q = glm::abs(m_eyePosition - c) - h;
    const float d = glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    return d * (m_transformation ? m_transformation->GetScale() : 1.0f);
}

glm::vec3 OctreeDriver::DrawHeadPosition(const KZ::Camera& camera) const {
    if (m_useFakeHeadPosition) return m_fakeHeadPosition;
    const KZ::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    return world ? world->GetTransformedPivot() : camera.GetPosition();
}

std::vector<std::pair<int, aabbf>> OctreeDriver::ChildrenNearestFirst(int a, const aabbf& bounds) const {
    std::vector<std::pair<int, aabbf>> children;
    children.reserve(size_t(m_treeK));
    for (int i = 0; i < m_treeK; ++i) {
        const int64_t c = int64_t(a) * m_treeK + i + 1;
        if (c >= m_nodeCount) break;
        children.emplace_back(int(c), GetChildBounds(bounds, i, m_treeK));
    }
    const glm::vec3 eye = m_drawEyePosition;
    std::stable_sort(children.begin(), children.end(), [&eye](const auto& x, const auto& y) {
        return glm::length(x.second.Center() - eye) < glm::length(y.second.Center() - eye);
    });
    return children;
}

void OctreeDriver::AimStreaming(const KZ::Camera& camera, int viewHeight) {
    m_cullingCamera = camera;
    const float pixels = float(viewHeight) * 0.5f * camera.GetProjectionMatrix()[1][1];
    m_lodScale = pixels > 0.0f && std::isfinite(pixels) ? pixels : 1.0f;
    if (m_transformation)
        m_drawEyePosition = glm::vec3(m_transformation->GetInverseModelMatrix() * glm::vec4(DrawHeadPosition(camera), 1.0f));
}

bool OctreeDriver::WillDrawMoved(const KZ::Camera& camera) const {
    if (!m_interactiveView || !m_hasLastViewDraw || m_transformation == nullptr || m_orthogonalPatchesEnabled) return false;
    const glm::mat4 clipFromModel = camera.GetProjectionMatrix() * camera.GetViewMatrix() * m_transformation->GetModelMatrix();
    return clipFromModel != m_lastViewClipFromModel;
}

void OctreeDriver::Draw(uint32_t depthTexture, bool multisampled, KZ::Camera* camera, const KZ::DepthKey* sceneDepth) {
    if (m_orthogonalPatchesEnabled || camera == nullptr || m_renderer == nullptr || m_renderSchemes == nullptr ||
        m_transformation == nullptr)
        return;
    RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
    if (render == nullptr) return;
    // Unit 5: the current project's ray-cast colour map while it has one, else the palette
    // or transfer function.
    OctreeRayCaster* caster = m_core ? m_core->GetCurrentRayCaster() : nullptr;
    if (caster && caster->HasColorMap())
        caster->BindColorMap();
    else
        m_renderSchemes->ApplyCurrentPalette();
    m_lodScale = PixelsPerRadian(*camera);

    glActiveTexture(GL_TEXTURE4);
    glBindTexture(multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, depthTexture);

    const aabbf B = m_transformation->GetBounds();
    m_renderer->SetVoxelScale(B.max - B.min);
    m_renderer->SetVolumeBlendMode(0);
    const bool emission = render->IsOptionEnabled("EMISSION") || render->IsOptionEnabled("IMPROVED_EMISSION_MODEL");
    m_renderer->SetCompositeBlendMode(emission ? 3 : 4);
    m_renderer->SetTransforms(m_transformation->GetInverseModelMatrix(), m_transformation->GetModelMatrix());
    RunDenseMaskPasses(B);
    // Mask blocks: this draw paints each drawn block the brush reaches once.
    const bool octreeMasks = m_renderer->IsOctreeMaskMode();
    const bool octreeStroke = octreeMasks && m_renderer->BeginOctreeStroke();
    if (octreeStroke) ResetMaskRasterUpdated(false);

    m_lastPassSize = glm::ivec2(0);
    m_stepScale = 1.0f;
    if (m_interactiveView) {
        m_lastViewClipFromModel = camera->GetProjectionMatrix() * camera->GetViewMatrix() * m_transformation->GetModelMatrix();
        m_hasLastViewDraw = true;
    }
    if (m_interactiveView && !m_forceHighRes) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        const glm::mat4 clipFromModel =
            camera->GetProjectionMatrix() * camera->GetViewMatrix() * m_transformation->GetModelMatrix();
        const float scale = m_interactive.Choose(clipFromModel, InteractiveResolution::Clock::now());
        m_lastPassSize = InteractiveResolution::PassSize(glm::ivec2(viewport[2], viewport[3]), scale);
        m_stepScale = InteractiveResolution::StepScale(scale);
    }
    // Only where the volume's box can show do the depth conversion and the composite run:
    // within its projected outline, a few pixels wider, and a reduced picture's texel wider
    // still, since the composite's filter reaches that far into the picture.
    glm::vec4 covered;
    const glm::mat4 clipFromBox = camera->GetProjectionMatrix() * camera->GetViewMatrix() * m_transformation->GetModelMatrix();
    if (ProjectedArea(clipFromBox, B, covered)) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        const glm::vec2 view(std::max(viewport[2], 1), std::max(viewport[3], 1));
        const glm::vec2 texel = m_lastPassSize.x > 0 ? view / glm::max(glm::vec2(m_lastPassSize), glm::vec2(1.0f))
                                                     : glm::vec2(0.0f);
        std::vector<glm::vec2> corners;
        for (int i = 0; i < 8; ++i) {
            const glm::vec4 clip = clipFromBox * glm::vec4((i & 1) ? B.max.x : B.min.x, (i & 2) ? B.max.y : B.min.y,
                                                           (i & 4) ? B.max.z : B.min.z, 1.0f);
            corners.push_back(glm::vec2(clip) / clip.w);
        }
        m_renderer->SetCoveredArea(covered, ScreenGrid::CoveringHull(corners, (glm::vec2(2.0f) + texel) * 2.0f / view));
    }
    m_drawList.clear();
    const glm::vec3 head = DrawHeadPosition(*camera);
    m_drawEyePosition = glm::vec3(m_transformation->GetInverseModelMatrix() * glm::vec4(head, 1.0f));
    const bool viewDependent = m_resolutionMode == 0 && !m_forceHighRes;
    if (viewDependent && m_nodeCount > 0) CollectDrawBlocks(0, B);

    // A still view whose picture would come out as the last one composites that again: the
    // key holds what the cast reads; the scene's depth, which clips the rays, is compared
    // with the last draw's as it is converted. Only under the same key (the same matrices)
    // does an unchanged depth mean an unchanged distance.
    VolumeDrawKey key;
    if (!octreeStroke && MayReuseVolume()) MakeDrawKey(*camera, multisampled, depthTexture, key);
    const bool sameKey =
        !key.Empty() && key == m_lastDrawKey && m_renderer->GetPassCount() == m_lastDrawPass;
    // The scene says what it drew into the depth: unchanged, the distances held are still
    // the ones it would give, and the comparison (the costliest part of a still frame) is
    // skipped. A scene that cannot say is compared as before.
    const bool depthKnown = sceneDepth != nullptr && sceneDepth->IsKnown();
    const KZ::DepthKey::Digest depthDigest = depthKnown ? sceneDepth->GetDigest() : KZ::DepthKey::Digest{};
    if (sameKey && depthKnown && m_lastSceneDepthKnown && depthDigest == m_lastSceneDepth) {
        ++m_reusedDraws;
        ++m_unreadDepthDraws;
        m_interactive.SetLastDrawReused();
        m_renderer->CompositeLastPicture();
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        return;
    }
    const bool converted = m_renderer->ConvertSceneDepth(*camera, multisampled, m_lastPassSize, sameKey);
    m_lastSceneDepthKnown = converted && depthKnown;
    m_lastSceneDepth = depthDigest;
    if (converted && sameKey) {
        if (!m_renderer->SceneDistanceChanged()) {
            ++m_reusedDraws;
            m_interactive.SetLastDrawReused();
            // The conversion began a pass that the picture below did not come from.
            m_lastDrawPass = m_renderer->GetPassCount();
            m_renderer->SetCompositeState();
            m_renderer->EndVolumePass();
            glActiveTexture(GL_TEXTURE4);
            glBindTexture(GL_TEXTURE_2D, 0);
            glActiveTexture(GL_TEXTURE0);
            return;
        }
    }
    if (converted) m_renderer->BeginMarch();
    ++m_castDraws;

    if (m_resolutionMode != 0) {
        DrawFixedLevel(*camera);
    } else if (m_forceHighRes) {
        DrawHighResolution(*camera);
    } else {
        DrawEntries(*camera);
    }

    if (octreeStroke) {
        m_renderer->EndOctreeStroke();
        // Blocks this draw did not reach are not painted later with another brush.
        ResetMaskRasterUpdated(true);
    }
    // At most one statistic per drawn frame, over the blocks just drawn.
    RunAnalysis();
    m_renderer->EndVolumePass();
    if (converted && !key.Empty()) {
        m_lastDrawKey = std::move(key);
        m_lastDrawPass = m_renderer->GetPassCount();
    } else {
        m_lastDrawKey.Clear();
    }
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void OctreeDriver::DrawEntries(const KZ::Camera& camera) {
    const bool octreeMasks = m_renderer->IsOctreeMaskMode();
    for (const DrawEntry& entry : m_drawList) {
        if (GetBlockDistance(entry) >= k_drawDistanceLimit) continue;
        if (!octreeMasks) {
            DrawBlock(camera, entry.id, entry, nullptr);
            continue;
        }
        BindMaskBlock(entry.id);
        DrawBlock(camera, entry.id, entry, nullptr);
        glActiveTexture(GL_TEXTURE6);
        glBindTexture(GL_TEXTURE_3D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
}

void OctreeDriver::CollectDrawBlocks(int a, const aabbf& bounds) {
    const int64_t first = int64_t(a) * m_treeK + 1;
    bool allPresent = true;
    bool allAbsent = true;
    for (int i = 0; i < m_treeK; ++i) {
        const int64_t c = first + i;
        if (c >= m_nodeCount) break;
        if (!IsAbsent(int(c))) {
            allAbsent = false;
            if (!m_blockSlots[size_t(c)].texture.IsValid()) allPresent = false;
        }
    }
    if (first >= m_nodeCount || IsLeaf(a) || !allPresent || allAbsent) {
        if (!IsAbsent(a)) m_drawList.push_back({bounds, a});
        return;
    }
    for (const auto& [child, childBounds] : ChildrenNearestFirst(a, bounds)) CollectDrawBlocks(child, childBounds);
}

void OctreeDriver::CollectDrawBlocksAtLevel(int a, const aabbf& bounds, std::set<uint64_t>& keep) {
    if (a >= m_nodeCount) return;
    if (OctreeNodes::Depth(a, m_treeK) == m_level) {
        if (IsLeaf(a) && !IsAbsent(a) && m_blockSlots[size_t(a)].texture.IsValid()) {
            m_drawList.push_back({bounds, a});
            keep.insert(uint64_t(a));
        }
        return;
    }
    for (const auto& [child, childBounds] : ChildrenNearestFirst(a, bounds))
        CollectDrawBlocksAtLevel(child, childBounds, keep);
}

void OctreeDriver::DrawFixedLevel(const KZ::Camera& camera) {
    m_cullingCamera = camera;
    std::set<uint64_t> keep;
    if (m_nodeCount > 0) CollectDrawBlocksAtLevel(0, m_transformation->GetBounds(), keep);
    ReduceCacheByIDs(keep);
    DrawEntries(camera);
}

void OctreeDriver::CollectFinestBlocks(int a, const aabbf& bounds) {
    const int64_t finest = OctreeNodes::Power(m_treeK, m_project.GetPyramidHeight());
    if (int64_t(a) >= int64_t(m_nodeCount) - finest) {
        if (m_renderedBlocks.count(a) == 0) m_drawList.push_back({bounds, a});
        return;
    }
    for (const auto& [child, childBounds] : ChildrenNearestFirst(a, bounds)) CollectFinestBlocks(child, childBounds);
}

void OctreeDriver::DrawHighResolution(const KZ::Camera& camera) {
    m_renderedBlocks.clear();
    m_highResMissed = 0;
    if (m_nodeCount == 0) return;
    const aabbf root = m_transformation->GetBounds();
    CollectFinestBlocks(0, root);
    const size_t total = m_drawList.size();
    // A block the project never delivers would keep this loop going for ever: a load that
    // fails gives its block up at once, and after the time limit the blocks still missing
    // are given up too (counted and logged).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(m_highResTimeLimitMs, 0));
    int failed = 0;
    while (m_renderedBlocks.size() < total) {
        int waitingFor = -1;
        for (const DrawEntry& entry : m_drawList) {
            if (m_renderedBlocks.count(entry.id)) continue;
            if (GetBlockDistance(entry) >= k_drawDistanceLimit) {
                m_renderedBlocks.insert(entry.id);
                continue;
            }
            if (IsAbsent(entry.id)) {
                m_renderedBlocks.insert(entry.id);
                continue;
            }
            if (!m_blockSlots[size_t(entry.id)].texture.IsValid()) {
                waitingFor = entry.id;
                break;
            }
            DrawBlock(camera, entry.id, entry, nullptr);
            m_renderedBlocks.insert(entry.id);
        }
        if (m_renderedBlocks.size() >= total) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            m_highResMissed = failed + int(total - m_renderedBlocks.size());
            QVWARN("High-resolution draw gave up on %d block(s) that did not arrive in %d ms", m_highResMissed,
                   m_highResTimeLimitMs);
            return;
        }
        // Sleep on the load of the block the draw stopped at (it shares the load the
        // streaming queued); Update then uploads it with whatever else has arrived.
        if (waitingFor >= 0) {
            ProjectIO::BlockTicket ticket = m_project.RequestBlock(m_frame, waitingFor);
            // The streaming's load may have been dropped as no longer needed: this draw
            // asks once more for a load of its own before it gives the block up.
            if (ticket.WaitUntil(deadline) == ProjectIO::BlockTicket::State::Failed)
                ticket = m_project.RequestBlock(m_frame, waitingFor);
            if (ticket.WaitUntil(deadline) == ProjectIO::BlockTicket::State::Failed) {
                QVWARN("High-resolution draw skips block %d: %s", waitingFor, ticket.GetReason().c_str());
                m_renderedBlocks.insert(waitingFor);
                ++failed;
            }
        }
        Update();
        m_drawList.clear();
        CollectFinestBlocks(0, root);
    }
    m_highResMissed = failed;
}

void OctreeDriver::DrawBlock(const KZ::Camera& camera, int nodeId, const DrawEntry& entry, KZ::Shader* shader) {
    if (nodeId < 0 || nodeId >= m_nodeCount) return;
    m_cullingCamera = camera;
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    KZ::Shader* program = shader ? shader : (render ? &render->GetShader() : nullptr);
    if (program == nullptr || program->GetProgramID() == KZ::Shader::k_noProgram) return;

    const glm::mat4 M = m_transformation->GetModelMatrix();
    const Frustum frustum = Frustum::FromMatrix(camera.GetProjectionMatrix() * camera.GetViewMatrix() * M);
    if (!frustum.IntersectsBox(entry.bounds)) return;

    VoxelTexture& texture = m_blockSlots[size_t(nodeId)].texture;
    texture.Bind(0);
    const aabbf B = m_transformation->GetBounds();
    const glm::vec3 cb = entry.bounds.Center();
    const glm::vec3 cv = B.Center();

    // Planes move into the block's centred coordinates; a free slot stays all zero, which
    // the shaders skip.
    m_renderer->ResetCutPlanes();
    for (int i = 0; i < m_cutPlaneCount && i < int(m_cutPlanes.size()); ++i) {
        const glm::vec4 plane = m_cutPlanes[size_t(i)];
        const glm::vec3 n(plane);
        const float length = glm::length(n);
        if (!(length > 0.0f) || !std::isfinite(length)) {
            m_renderer->SetCutPlane(i, glm::vec4(0.0f));
            continue;
        }
        const glm::vec3 unit = n / length;
        const glm::vec3 p0 = -plane.w * n + (cv - cb);
        m_renderer->SetCutPlane(i, glm::vec4(unit, -glm::dot(unit, p0)));
    }

    m_renderer->SetTransforms(glm::translate(glm::mat4(1.0f), cv - cb) * m_transformation->GetInverseModelMatrix(),
                              M * glm::translate(glm::mat4(1.0f), cb - cv));
    m_renderer->SetMapSize(entry.bounds.max - entry.bounds.min);

    if (shader == nullptr) {
        m_renderSchemes->ApplyCurrentRender();
        program->Use();
        const glm::vec3 extent = glm::max(B.max - B.min, glm::vec3(1e-20f));
        const KZ::ProgramUniforms uniforms(*program);
        uniforms.Int("u_useHeadClipping", m_useHeadClipping ? 1 : 0);
        uniforms.Float("u_stepScale", m_stepScale);
        uniforms.Vec3("u_bbMin", (entry.bounds.min - B.min) / extent);
        uniforms.Vec3("u_bbMax", (entry.bounds.max - B.min) / extent);
        OctreeRayCaster* caster = m_core ? m_core->GetCurrentRayCaster() : nullptr;
        uniforms.Int("u_useRayColorMap", caster && caster->HasColorMap() ? 1 : 0);
        uniforms.Vec3("u_bbMinObj", entry.bounds.min);
        uniforms.Vec3("u_bbMaxObj", entry.bounds.max);
        uniforms.Mat4("u_rayTransform", caster ? caster->GetBoxTransform() : glm::mat4(1.0f));
        // The region of interest in the block's texture coordinates (renders with the "ROI"
        // option); without one every sample counts.
        const glm::vec3 blockSize = glm::max(entry.bounds.max - entry.bounds.min, glm::vec3(1e-20f));
        uniforms.Vec3("u_roiMin", m_roiActive ? (m_roiMin - entry.bounds.min) / blockSize : glm::vec3(-1e30f));
        uniforms.Vec3("u_roiMax", m_roiActive ? (m_roiMax - entry.bounds.min) / blockSize : glm::vec3(1e30f));
    } else {
        program->Use();
    }

    // The block's value range lets the ray cast leave out what cannot show; it is put back to
    // "anything may show" after the draw for other users of the program. With the render's
    // own program the rays (and the pixels) are limited to the part of the block that can
    // show, and a block with no such part needs no pass; mask blocks show whatever the data.
    BlockSlot& slot = m_blockSlots[size_t(nodeId)];
    const BlockValueRange& range = slot.range;
    const bool painting = m_renderer->IsOctreeMaskMode() || m_renderer->HasQueuedPaintStrokes();
    const ShownBox shown = shader == nullptr && !m_renderer->IsOctreeMaskMode()
                               ? ShownPart(slot, ShowRule::FromProgram(*program))
                               : ShownBox();
    if (shown.empty && !painting) {
        texture.Unbind();
        return;
    }
    const KZ::ProgramUniforms blockUniforms(*program);
    blockUniforms.Vec4("u_blockMax", range.max);
    blockUniforms.Vec4("u_blockMin", range.min);
    blockUniforms.Vec3("u_shownMin", shown.min);
    blockUniforms.Vec3("u_shownMax", shown.max);
    const bool cells = slot.hasCells && !shown.everyCell;
    if (cells) {
        slot.cells.Bind(7);
        glActiveTexture(GL_TEXTURE0);
        blockUniforms.Int("u_useCells", 1);
        blockUniforms.Vec3("u_cellScale", glm::vec3(texture.GetSize()) / float(BlockValueRange::k_cellSide));
    }

    // The pass reads the target it writes: earlier blocks' writes must be visible.
    glTextureBarrier();
    m_renderer->BindRenderTargetTexture();
    const KZ::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    // A caller's own scissor stays as it is.
    const glm::vec3 blockExtent = entry.bounds.max - entry.bounds.min;
    const aabbf shownBounds{entry.bounds.min + shown.min * blockExtent, entry.bounds.min + shown.max * blockExtent};
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_FALSE && !m_renderer->IsDistorted() &&
                           ScissorToBox(camera.GetProjectionMatrix() * camera.GetViewMatrix() * M, shownBounds);
    m_renderer->RenderVolume(camera, program, world ? world->GetTransformedCenter() : camera.GetPosition());
    if (scissored) glDisable(GL_SCISSOR_TEST);
    if (range.IsKnown() || slot.hasCells) {
        program->Use();
        blockUniforms.Vec4("u_blockMax", BlockValueRange().max);
        blockUniforms.Vec4("u_blockMin", BlockValueRange().min);
        blockUniforms.Int("u_useCells", 0);
        blockUniforms.Vec3("u_shownMin", ShownBox().min);
        blockUniforms.Vec3("u_shownMax", ShownBox().max);
    }
    if (cells) {
        slot.cells.Unbind();
        glActiveTexture(GL_TEXTURE0);
    }
    if (m_renderer->IsOctreeMaskMode()) {
        // Painted after its draw: the stroke shows from the next frame on.
        const float blockBox[6] = {entry.bounds.min.x, entry.bounds.min.y, entry.bounds.min.z,
                                   entry.bounds.max.x, entry.bounds.max.y, entry.bounds.max.z};
        const float volumeBox[6] = {B.min.x, B.min.y, B.min.z, B.max.x, B.max.y, B.max.z};
        // Without a region the brush may reach the whole volume.
        const aabbf region = m_roiActive ? aabbf{m_roiMin, m_roiMax} : B;
        const float roiBox[6] = {region.min.x, region.min.y, region.min.z, region.max.x, region.max.y, region.max.z};
        PrepareMaskBlockForPainting(nodeId, blockBox, volumeBox, roiBox);
    } else if (m_renderer->HasQueuedPaintStrokes()) {
        SetPaintUniforms(m_renderer->GetCarveShader(), 0, true);
        m_renderer->ProcessPaintQueue();
    }
    texture.Unbind();
}

void OctreeDriver::OnDrawFinish() {
    if (!m_renderer || !m_renderer->IsOctreeMaskMode()) return;
    // A pass that finished early (a probe found its pair) is followed by exactly one draw in
    // which every block counts as touched, then the flags go off.
    if (m_renderer->IsOctreeDone()) {
        m_renderer->SetOctreeDone(false);
        m_renderer->SetOctreeAllBlocks(true);
        ResetMaskRasterUpdated(false);
    } else if (m_renderer->IsOctreeAllBlocks()) {
        m_renderer->SetOctreeAllBlocks(false);
    }
}
