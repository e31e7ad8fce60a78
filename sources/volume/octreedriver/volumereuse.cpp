// When a still view may composite its last volume picture again: the picture's key, made of
// everything the ray cast reads (camera, placement, head, pass size, render and palette,
// cut planes, region, the blocks drawn and their data), and the cases that always cast.
#include <epoxy/gl.h>

#include <vector>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Palettes, transfer functions and ray colour maps are small; a texture larger than this is
// not read back, and its draws are not kept.
constexpr GLint k_largestKeyedPalette = 1 << 16;

// The texture bound to unit 5 (what the ray cast colours its samples with), texel by texel.
bool AddPalette(VolumeDrawKey& key) {
    GLint name = 0;
    glActiveTexture(GL_TEXTURE5);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glActiveTexture(GL_TEXTURE0);
    key.Add(name);
    if (name == 0) return true;
    GLint width = 0, height = 0;
    glGetTextureLevelParameteriv(GLuint(name), 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(GLuint(name), 0, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0 || width > k_largestKeyedPalette / height) return false;
    std::vector<float> texels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(GLuint(name), 0, GL_RGBA, GL_FLOAT, GLsizei(texels.size() * sizeof(float)), texels.data());
    key.Add(width);
    key.Add(height);
    key.AddAll(texels);
    return true;
}

template <typename Key, typename P>
void AddParameters(Key& key, const std::vector<P>& parameters) {
    for (const P& p : parameters) {
        key.Add(uint64_t(p.uniform.size()));
        key.AddBytes(p.uniform.data(), p.uniform.size());
        key.Add(p.GetNativeValue());
    }
}

}  // namespace

bool OctreeDriver::DrawHasWork() const {
    // Mask blocks are painted as the draw visits them; dense strokes and dilation change
    // what the next passes read; probes and statistics are taken by a draw.
    if (m_renderer && (m_renderer->IsOctreeMaskMode() || m_renderer->HasQueuedPaintStrokes() ||
                       m_renderer->IsPaintPending() || m_renderer->IsProbeRequested() ||
                       m_renderer->GetDilationState() != 0))
        return true;
    return AnalysisPending();
}

bool OctreeDriver::MayReuseVolume() const {
    if (!m_interactiveView || m_forceHighRes || m_renderer == nullptr) return false;
    return !DrawHasWork();
}

void OctreeDriver::MakeDrawKey(const KZ::Camera& camera, bool multisampled, uint32_t depthTexture,
                               VolumeDrawKey& key) const {
    key.Clear();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    key.Add(viewport);
    key.Add(m_lastPassSize);
    key.Add(multisampled);
    key.Add(m_renderer->IsFoveated());
    key.Add(m_renderer->GetDistortionCoefficient());
    key.Add(depthTexture);
    key.Add(camera.GetProjectionMatrix());
    key.Add(camera.GetViewMatrix());
    const KZ::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    key.Add(world ? world->GetTransformedCenter() : camera.GetPosition());
    key.Add(m_drawEyePosition);
    key.Add(m_eyePosition);
    AddSettledState(key);
    if (!AddPalette(key)) {
        // A palette too large to compare: this picture is never taken for another.
        key.Clear();
        return;
    }

    // The blocks drawn.
    for (const DrawEntry& entry : m_drawList) {
        key.Add(entry.id);
        key.Add(entry.bounds);
    }
}

template <class Key>
void OctreeDriver::AddSettledState(Key& key) const {
    key.Add(m_transformation->GetModelMatrix());
    key.Add(m_transformation->GetBounds());
    key.Add(m_useHeadClipping);
    key.Add(ConfigManager::GetFloatVariable("headClippingRadius"));
    key.Add(m_renderer ? m_renderer->GetColorMatrix() : glm::mat4(1.0f));

    // The render: its program (options and variant) and every parameter as the shader gets it.
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    key.Add(render);
    if (render) {
        key.Add(render->GetShader().GetProgramID());
        AddParameters(key, render->GetFloatVect());
        AddParameters(key, render->GetVect2());
        AddParameters(key, render->GetVect3());
        AddParameters(key, render->GetVect4());
    }
    OctreeRayCaster* caster = m_core ? m_core->GetCurrentRayCaster() : nullptr;
    key.Add(caster && caster->HasColorMap());
    if (caster) key.Add(caster->GetBoxTransform());

    key.Add(m_cutPlaneCount);
    key.AddAll(m_cutPlanes);
    key.Add(m_roiActive);
    key.Add(m_roiMin);
    key.Add(m_roiMax);

    // Every upload or eviction of blocks.
    key.Add(m_resolutionMode);
    key.Add(m_level);
    key.Add(m_frame);
    key.Add(m_uploadStats.uploads);
    key.Add(m_cachedBlockCount.load());
}

void OctreeDriver::AddPictureState(KZ::DepthKey& key) const {
    // A draw that has work to do (a stroke, a probe, a statistic, the histogram) must run.
    if (m_transformation == nullptr || DrawHasWork() || m_histogramRequested) {
        key.MarkUnknown();
        return;
    }
    AddSettledState(key);
}
