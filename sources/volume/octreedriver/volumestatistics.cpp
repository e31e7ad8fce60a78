// Statistics requests of the octree driver and the analysis step of the volume draw: the
// pass over the drawn blocks and the turning of its counters into the values clients read.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "volume/octreedriver/analysispasses.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/texturemaskblocks.h"
#include "volume/renderschemes/renderschemes.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"

namespace {

constexpr int k_histogramBins = 256;
// One bin for every 16-bit value, used by mode 3 to list the values that occur.
constexpr int k_intensityBins = 65536;

// The stored value whose native value is bin/255: the log form for log-scaled parameters
// (range -4..0), the fraction itself for linear ones.
float StoredForBin(bool logScale, int bin) {
    // On the linear form bin 51 is 51 / 255 = 0.2, and bins 0 and 255 are the two ends.
    return logScale ? AnalysisPasses::LogParameterForBin(bin) : float(bin) / 255.0f;
}

// Schemes need not define every parameter. This and the two vector forms below return the fallback
// when the render has none of that name and type.
float NativeFloat(const RenderSchemes::Render& render, const char* name, float fallback) {
    const auto* p = render.FindFloatParameter(name);
    return p ? p->GetNativeValue() : fallback;
}
glm::vec2 NativeVec2(const RenderSchemes::Render& render, const char* name, const glm::vec2& fallback) {
    const auto* p = render.GetVec2Parameter(name);
    return p ? p->GetNativeValue() : fallback;
}
glm::vec4 NativeVec4(const RenderSchemes::Render& render, const char* name, const glm::vec4& fallback) {
    const auto* p = render.GetVec4Parameter(name);
    return p ? p->GetNativeValue() : fallback;
}

// The render's per-channel intensity, contrast, threshold and window as the passes see them.
void RenderUniforms(const RenderSchemes::Render& render, AnalysisPasses::CommonUniforms& u) {
    // The single value fills all four channels and is multiplied by the per-channel values below.
    // A name defined only as a vector falls back to 1 here, so the product is then the vector
    // alone.
    u.intensity = glm::vec4(NativeFloat(render, "Intensity", 1.0f));
    u.contrast = glm::vec4(NativeFloat(render, "Contrast", 1.0f));
    const glm::vec2 threshold = NativeVec2(render, "Threshold", glm::vec2(0.0f, 1.0f));
    const glm::vec2 window = NativeVec2(render, "Window", glm::vec2(0.0f, 1.0f));
    u.thresholdLow = glm::vec4(threshold.x);
    u.thresholdHigh = glm::vec4(threshold.y);
    u.windowLow = glm::vec4(window.x);
    u.windowHigh = glm::vec4(window.y);
    if (render.IsOptionEnabled("COLORRGB")) {
        const auto* rgb = render.GetVec3Parameter("Intensity");
        const glm::vec3 i3 = rgb ? rgb->GetNativeValue() : glm::vec3(1.0f);
        u.intensity *= glm::vec4(i3, NativeFloat(render, "Intensity  Ch. 4", 1.0f));
        u.contrast *= NativeVec4(render, "Contrast", glm::vec4(1.0f));
        // The general range and each channel's own are intersected: lows of 0.1 and 0.3 give 0.3,
        // highs of 0.9 and 0.7 give 0.7.
        u.thresholdLow = glm::max(u.thresholdLow, NativeVec4(render, "RGBA Threshold Low", glm::vec4(0.0f)));
        u.thresholdHigh = glm::min(u.thresholdHigh, NativeVec4(render, "RGBA Threshold High", glm::vec4(1.0f)));
        // Ranges that do not overlap would leave low above high. With 0.6 to 1 against 0 to 0.4,
        // low is pulled down from 0.6 to 0.4, so low <= high holds for the passes. The window
        // below is treated the same way.
        u.thresholdLow = glm::min(u.thresholdLow, u.thresholdHigh);
        u.windowLow = glm::max(u.windowLow, NativeVec4(render, "RGBA Window Low", glm::vec4(0.0f)));
        u.windowHigh = glm::min(u.windowHigh, NativeVec4(render, "RGBA Window High", glm::vec4(1.0f)));
        u.windowLow = glm::min(u.windowLow, u.windowHigh);
    } else {
        // Without per-channel colour only the first channel contributes.
        u.intensity.y = u.intensity.z = u.intensity.w = 0.0f;
    }
}

}  // namespace

void OctreeDriver::SetCreateHistogram(bool request, int32_t mode, bool forMask) {
    // A pending request is kept as it is: until it is answered, a new one changes neither the mode
    // nor the mask flag, and passing false does not cancel it. Mode 0 is the plain histogram, 1
    // the automatic window, 2 the automatic threshold and 3 the list of intensities that occur.
    if (m_histogramRequested) return;
    m_histogramRequested = request;
    m_histogramMode = mode;
    m_histogramForMask = forMask;
}

void OctreeDriver::SetAutoWindowSaturatedPercentage(const glm::vec2& fractions) {
    // Shares that add up to 1 or more would leave nothing between the two ends, so both become the
    // smaller one: (0.7, 0.4) turns into (0.4, 0.4).
    if (fractions.x + fractions.y >= 1.0f) {
        m_autoWindowSaturation = glm::vec2(std::min(fractions.x, fractions.y));
    } else {
        m_autoWindowSaturation = fractions;
    }
}

std::vector<uint16_t> OctreeDriver::GetMaskedTags() const {
    std::vector<uint16_t> tags;
    if (!m_maskedVolumes) return tags;
    // Starts at 1, so id 0 is not reported as a tag. The answer reflects the last count and comes
    // out in ascending order.
    for (uint32_t id = 1; id < AnalysisPasses::k_maskValueCount; ++id) {
        if (m_maskedVolumes[id] > 0.0f) tags.push_back(uint16_t(id));
    }
    return tags;
}

void OctreeDriver::ResetHistogram() {
    const int C = !m_project.IsEmpty() ? int(m_project.GetChannelCount()) : 0;
    m_averageIntensities = glm::vec4(0.0f);
    // An average of -1 marks a channel the project does not have. Three channels give (0, 0, 0,
    // -1), and an empty project gives -1 in all four.
    for (int c = std::max(C, 0); c < 4; ++c) m_averageIntensities[c] = -1.0f;
    m_porosity = 0.0f;
    m_histogram.assign(k_histogramBins, glm::vec4(0.0f));
}

void OctreeDriver::ResetMaskedVolume() {
    if (m_maskedVolumes) std::fill(m_maskedVolumes.get(), m_maskedVolumes.get() + AnalysisPasses::k_maskValueCount, 0.0f);
    MarkRoiMenusDirty();
}

void OctreeDriver::MarkRoiMenusDirty() {
    if (OctreeRoiServices* roi = m_core ? m_core->GetCurrentRoiServices() : nullptr) roi->SetAreMenusDirty(true, true);
}

bool OctreeDriver::AnalysisPending() const {
    // Intensity against distance needs the host's ray caster; without one it stays pending.
    const bool profiles = m_getIntenVsDis && m_core && m_core->GetCurrentRayCaster() != nullptr;
    return m_histogramRequested || m_calculateColoc || m_countVolume || profiles || m_cullMaskRequested;
}

// Does at most one kind of analysis per call, in the order of the branches below. The requests not
// reached keep their flags and wait for later calls.
void OctreeDriver::RunAnalysis() {
    if (!AnalysisPending()) return;
    OctreeRayCaster* caster = m_core ? m_core->GetCurrentRayCaster() : nullptr;
    const bool profiles = m_getIntenVsDis && caster != nullptr;
    // Returns with the requests still set, so they are tried again at a later draw. The passes
    // below rely on these three pointers without testing them again.
    if (m_renderer == nullptr || m_transformation == nullptr || m_renderSchemes == nullptr) return;
    const RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
    // The results are held in four-component vectors, hence at most 4; an empty project counts as
    // one channel.
    const int C = std::clamp(!m_project.IsEmpty() ? int(m_project.GetChannelCount()) : 1, 1, 4);

    const aabbf volume = m_transformation->GetBounds();
    const bool maskBlocks = IsRendererInOctreeMaskMode();
    std::vector<AnalysisPasses::Block> blocks;
    // Runs parallel to `blocks`: entry i weighs the counters of block i, so both must be filled,
    // or skipped, together.
    std::vector<float> weights;
    blocks.reserve(m_drawList.size());
    weights.reserve(m_drawList.size());
    for (const DrawEntry& entry : m_drawList) {
        // RunProfilePass repeats this test for its own weights. The two have to stay alike, or the
        // weights there would belong to other blocks.
        if (entry.id < 0 || size_t(entry.id) >= m_blockSlots.size()) continue;
        AnalysisPasses::Block block;
        block.texture = m_blockSlots[size_t(entry.id)].texture;
        if (maskBlocks && size_t(entry.id) < m_maskTextures.size()) block.maskBlock = m_maskTextures[size_t(entry.id)];
        AnalysisPasses::NormalisedBox(volume, entry.bounds, block.bbMin, block.bbMax);
        blocks.push_back(block);
        weights.push_back(AnalysisPasses::BlockWeight(entry.bounds, m_blockSize));
    }

    AnalysisPasses::CommonUniforms common;
    OctreeRoiServices* roi = m_core ? m_core->GetCurrentRoiServices() : nullptr;
    // The mask limits the analysis only while the region services report it locked.
    common.useMask = roi && roi->GetLocked() ? 1 : 0;
    common.maskID = m_maskID;
    common.maskType = maskBlocks ? 1.0f : 0.0f;
    common.overlapMask = m_renderer->GetMaskBitMode() ? 1 : 0;
    if (render != nullptr && render->IsOptionEnabled("ROI")) common.roiInverse = m_renderer->GetRoiInverseTransform();
    // The dense mask is what unit 6 holds outside octree-mask mode.
    VoxelTexture denseMask = m_renderer->GetMaskTexture();
    if (!maskBlocks) denseMask.Bind(6);

    if (m_histogramRequested) {
        const bool plain = m_histogramMode == 0;
        // Only the plain histogram sees the render's intensity, contrast, threshold and window.
        // The automatic modes and the intensity list leave them out, so a new window or threshold
        // does not depend on the current one.
        if (plain && render != nullptr) RenderUniforms(*render, common);
        // The list of intensities covers the drawn blocks whether or not a mask is locked.
        if (m_histogramMode == 3) common.useMask = 0;
        const int bins = m_histogramMode == 3 ? k_intensityBins : k_histogramBins;
        const auto counters =
            AnalysisPasses::RunHistogram(m_renderer->GetHistogramShader(), blocks, m_blockSize, common, C, bins);
        ReadHistogramResults(counters, weights, bins);
    } else if (m_calculateColoc) {
        if (render != nullptr) RenderUniforms(*render, common);
        const auto counters =
            AnalysisPasses::RunColocal(m_renderer->GetColocalShader(), blocks, m_blockSize, common, 0, 1);
        m_colocCoefficients = AnalysisPasses::FoldColoc(counters, weights);
        m_calculateColoc = false;
        m_isColocReady = true;
    } else if (m_countVolume) {
        if (render != nullptr) RenderUniforms(*render, common);
        const auto counters = AnalysisPasses::RunCount(m_renderer->GetCountShader(), blocks, m_blockSize, common);
        // Without an array for the volumes the counters are dropped, but the request still ends
        // and the listeners are still told.
        if (m_maskedVolumes) AnalysisPasses::FoldCount(counters, weights, m_maskedVolumes.get());
        m_countVolume = false;
        MarkRoiMenusDirty();
        if (m_core) m_core->OnMaskedVolumesCounted();
    } else if (profiles) {
        if (render != nullptr) RenderUniforms(*render, common);
        RunProfilePass(*caster, blocks, common, C);
    } else {
        // With all the branches above passed over, a pending analysis can only be the cull
        // request.
        RunCullPass(blocks, common, C);
    }
    // Mirrors the condition of the bind above; in octree-mask mode the dense mask was never bound.
    // Unit 0 is then made active again for the code that follows.
    if (!maskBlocks) denseMask.Unbind();
    glActiveTexture(GL_TEXTURE0);
}

void OctreeDriver::ReadHistogramResults(const std::vector<uint32_t>& counters, const std::vector<float>& weights,
                                        int bins) {
    const int C = std::clamp(!m_project.IsEmpty() ? int(m_project.GetChannelCount()) : 1, 1, 4);
    // No drawn block, or a pass that could not run: the request waits for a draw with blocks.
    if (weights.empty() || counters.empty()) return;
    AnalysisPasses::HistogramSums sums = AnalysisPasses::FoldHistogram(counters, weights, C, bins);
    // As above, leaving here keeps the request set for another draw.
    if (sums.histogram.empty()) return;
    m_histogram = std::move(sums.histogram);
    // Uses the first channel's total: an extra of 30 against a total of 120 gives 0.25. With a
    // total of 0 the extra count is kept undivided.
    m_porosity = sums.totals[0] != 0.0f ? sums.extra / sums.totals[0] : sums.extra;

    if (m_histogramMode == 3) {
        m_intensityList.clear();
        // Bin 0 is left out. The counts are still undivided here, and any amount above zero puts
        // the value in the list.
        for (int v = 1; v < bins; ++v) {
            if (m_histogram[size_t(v)][0] > 0.0f) m_intensityList.push_back(uint16_t(v));
        }
        m_histogramMode = 0;
        // m_histogram now holds 65536 raw bins instead of 256 shares, so it must not be announced
        // as a finished histogram.
        m_isHistogramReady = false;
        m_histogramRequested = false;
        m_isIntensityListReady = true;
        if (m_core) m_core->OnIntensityListReady();
        return;
    }
    for (int c = 0; c < C; ++c) {
        // A channel without any counts stays at zero; dividing would fill it with NaN.
        if (sums.totals[c] == 0.0f) continue;
        for (glm::vec4& entry : m_histogram) entry[c] /= sums.totals[c];
    }
    // Modes 1 and 2 use the shares to set the render's parameters and leave the request flag on
    // with the mode back at 0, so the next draw makes the plain histogram with the new settings.
    if (m_histogramMode == 1) {
        ApplyAutoWindow(C);
    } else if (m_histogramMode == 2) {
        ApplyAutoThreshold(C);
    } else {
        m_averageIntensities = glm::vec4(0.0f);
        // The mean bin, from 0 to 255, weighted by share: half at 100 and half at 200 gives 150.
        // It needs the plain shares, so it has to come before the logarithmic scaling. Bin 0 would
        // add nothing.
        for (int v = 1; v < bins; ++v) m_averageIntensities += float(v) * m_histogram[size_t(v)];
        // The mask's row is made from the shares, before the display scaling below.
        if (m_histogramForMask && m_core) m_core->OnMaskHistogram(m_maskID, m_histogram);
        for (int c = C; c < 4; ++c) m_averageIntensities[c] = -1.0f;
        // Maps shares from 0..1 onto 0..1 while lifting the small ones: a share of 0.01 becomes
        // log2(2) / log2(101), about 0.15, and a share of 1 stays 1.
        const float scale = std::log2(101.0f);
        for (glm::vec4& entry : m_histogram) {
            for (int c = 0; c < 4; ++c) entry[c] = std::log2(100.0f * entry[c] + 1.0f) / scale;
        }
        m_isHistogramReady = true;
        m_histogramRequested = false;
    }
    m_histogramForMask = false;
}

void OctreeDriver::ApplyAutoWindow(int C) {
    // Channels the project lacks keep the full range, 0 to 255.
    glm::ivec4 lo(0);
    glm::ivec4 hi(255);
    for (int c = 0; c < C; ++c) {
        const glm::ivec2 bins = AnalysisPasses::AutoWindowBins(m_histogram, c, m_autoWindowSaturation);
        lo[c] = bins.x;
        hi[c] = bins.y;
    }
    // The plain histogram follows at the next draw.
    m_histogramMode = 0;
    m_isHistogramReady = false;
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (render == nullptr) return;
    if (auto* window = render->GetVec2Parameter("Window")) {
        // With one channel the general window takes the result. With more it is opened fully and
        // the per-channel windows below carry the result, because RenderUniforms intersects the
        // two and a narrow general window would cut into every channel.
        window->value = C <= 1 ? glm::vec2(StoredForBin(window->logScale, lo[0]), StoredForBin(window->logScale, hi[0]))
                               : glm::vec2(StoredForBin(window->logScale, 0), StoredForBin(window->logScale, 255));
    }
    if (render->IsOptionEnabled("COLORRGB")) {
        if (auto* p = render->GetVec4Parameter("RGBA Window Low"))
            for (int c = 0; c < 4; ++c) p->value[c] = StoredForBin(p->logScale, lo[c]);
        if (auto* p = render->GetVec4Parameter("RGBA Window High"))
            for (int c = 0; c < 4; ++c) p->value[c] = StoredForBin(p->logScale, hi[c]);
    }
    // Reached only when there is a render to change; without one the request simply goes on to the
    // plain histogram.
    if (m_core) m_core->OnRenderParametersChanged();
}

void OctreeDriver::ApplyAutoThreshold(int C) {
    glm::ivec4 t(0);
    // Only the lower end is computed. The upper end is set to bin 255 in every case, which opens
    // the range at the top.
    for (int c = 0; c < C; ++c) t[c] = AnalysisPasses::AutoThresholdBin(m_histogram, c);
    m_histogramMode = 0;
    m_isHistogramReady = false;
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (render == nullptr) return;
    if (auto* p = render->GetVec2Parameter("Threshold"))
        p->value = glm::vec2(StoredForBin(p->logScale, C <= 1 ? t[0] : 0), StoredForBin(p->logScale, 255));
    if (render->IsOptionEnabled("COLORRGB")) {
        if (auto* p = render->GetVec4Parameter("RGBA Threshold Low"))
            for (int c = 0; c < 4; ++c) p->value[c] = StoredForBin(p->logScale, t[c]);
        if (auto* p = render->GetVec4Parameter("RGBA Threshold High"))
            for (int c = 0; c < 4; ++c) p->value[c] = StoredForBin(p->logScale, 255);
    }
    if (m_core) m_core->OnRenderParametersChanged();
}

void OctreeDriver::RunCullPass(const std::vector<AnalysisPasses::Block>& blocks,
                               const AnalysisPasses::CommonUniforms& common, int channelCount) {
    const RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
    AnalysisPasses::CullSetup setup;
    // A negative id turns into a huge number in the cast and fails the comparison, so it never
    // indexes the slots.
    if (!m_drawList.empty() && size_t(m_drawList[0].id) < m_blockSlots.size())
        setup.rasterSize = m_blockSlots[size_t(m_drawList[0].id)].texture.GetSize();
    // In bit mode the id selects one of 32 bits: id 1 gives 1, id 2 gives 2, and id 33 comes round
    // to 1 again. Otherwise the id itself is the value.
    setup.cullValue = m_renderer->GetMaskBitMode() ? int32_t(1u << ((uint32_t(m_maskID) - 1u) % 32u)) : int32_t(m_maskID);
    if (render != nullptr) {
        const auto thresholds = render->GetNativeThresholds(channelCount);
        setup.nativeLow = thresholds.first;
        setup.nativeHigh = thresholds.second;
    }
    AnalysisPasses::RunCull(m_renderer->GetMaskShader(), blocks, m_blockSize, common, setup, m_renderer->GetMaskTexture());
    if (common.maskType > 0.5f) {
        // The culled blocks are saved (and their parents rebuilt) like painted ones.
        if (m_maskOctree && m_textureMaskBlocks) {
            // Marking has to come first, as the save that follows is for the blocks marked as
            // updated. Every drawn block is marked, whether the pass changed it or not.
            for (const DrawEntry& entry : m_drawList) m_maskOctree->MarkMaskBlockUpdated(entry.id);
            m_maskOctree->SaveUpdatedMaskBlocks(*m_textureMaskBlocks);
        }
    } else if (OctreeRoiServices* roi = m_core ? m_core->GetCurrentRoiServices() : nullptr) {
        roi->SaveRoiMask();
    }
    m_cullMaskRequested = false;
}

void OctreeDriver::RunProfilePass(OctreeRayCaster& caster, const std::vector<AnalysisPasses::Block>& blocks,
                                  const AnalysisPasses::CommonUniforms& common, int channelCount) {
    const int K = m_treeK == 8 ? 8 : 4;
    int a = std::numeric_limits<int32_t>::max();
    // Ids run level by level from the root at 0, so the smallest id drawn belongs to the coarsest
    // level drawn.
    for (const DrawEntry& entry : m_drawList) a = std::min(a, entry.id);
    int depth = 0;
    if (a >= 1) {
        // Each step goes to the parent, (n - 1) / K, and the steps to the root are the depth. With
        // K = 8, id 8 goes to 0 for a depth of 1, and id 9 goes to 1 and then 0 for a depth of 2.
        for (int64_t n = a; n > 0; n = (n - 1) / K) ++depth;
    }
    const int h = m_project.IsEmpty() ? 0 : m_project.GetPyramidHeight();
    const glm::vec3 voxel = m_project.IsEmpty() ? glm::vec3(1.0f) : m_project.GetVoxelSize();
    // The size of a voxel at that level in finest voxels: a height of 5 and a depth of 3 give 4.
    // The plane's resolution thus follows the coarsest data drawn.
    const float g = std::ldexp(1.0f, h - depth);
    caster.FitPlaneResolution(g * voxel);
    // Slot 0 is the root block. While it is not cached the caster's box is not widened and the
    // results are not delivered.
    const bool rootCached = !m_blockSlots.empty() && m_blockSlots[0].texture.IsValid();
    // What the caster held before any widening: given back when the pass delivers nothing.
    const glm::mat4 originalBox = caster.GetBoxTransform();
    glm::vec2 originalResolution(0.0f);
    bool boxWidened = false;
    if (rootCached) {
        caster.FitPlaneResolution(g * voxel);
        const glm::vec2 resolution = caster.GetPlaneResolution();
        const float r = resolution.x;
        constexpr float k_margin = 24.0f;
        // The lower test avoids a division by zero, and the upper one keeps the widened resolution
        // within the caster's limit.
        if (r > 0.0f && r <= OctreeRayCaster::k_maxPlaneResolution - k_margin) {
            // Widen the sampling plane about the box's centre along its first and third axes.
            const glm::mat4 M = caster.GetBoxTransform();
            // The columns of the box transform: three axes, with their lengths, and the centre.
            const glm::vec3 u0(M[0]), u1(M[1]), u2(M[2]), c(M[3]);
            glm::mat4 Q(1.0f);
            Q[0] = glm::vec4(glm::normalize(u0), 0.0f);
            Q[1] = glm::vec4(glm::normalize(u1), 0.0f);
            Q[2] = glm::vec4(glm::normalize(u2), 0.0f);
            // The box grows in step with the samples, so their spacing stays the same: 240 samples
            // become 264 over a side 1.1 times as long.
            const float s = (r + k_margin) / r;
            // Read from right to left: the centre moves to the origin, the box turns into its own
            // axes, grows along the first and third, and goes back. The second axis, along which
            // the profile runs, keeps its length.
            const glm::mat4 widened = glm::translate(glm::mat4(1.0f), c) * Q * glm::scale(glm::mat4(1.0f), {s, 1.0f, s}) *
                                      glm::inverse(Q) * glm::translate(glm::mat4(1.0f), -c) * M;
            caster.SaveBoxTransform(true, M);
            caster.SetBoxTransform(widened);
            caster.SetPlaneResolution(resolution + glm::vec2(k_margin));
            originalResolution = resolution;
            boxWidened = true;
        }
    }
    // A coarser octree level has fewer voxels along the profile, so it gets fewer intervals: two
    // levels above the finest gives 0.25. A quadtree keeps 1.
    const float m = K == 8 ? std::ldexp(1.0f, -(h - depth)) : 1.0f;
    const glm::vec3 w(caster.GetBoxTransform()[1]);
    float sum = 0.0f;
    // The root of this sum is eight times the second axis's length counted in voxels. An axis of
    // 100 voxels gives 800, which at a factor of 0.25 makes 200 intervals; at 1 the cap of 512
    // applies.
    for (int i = 0; i < 3; ++i) sum += w[i] * w[i] * 64.0f / (voxel[i] * voxel[i]);
    const int intervals = int(std::min(std::lround(m * std::sqrt(sum)), 512L));

    AnalysisPasses::ProfileSetup setup;
    setup.intervals = intervals;
    // Taken after any widening, so it matches the plane resolution read below.
    setup.boxInverse = glm::inverse(caster.GetBoxTransform());
    const aabbf volume = m_transformation->GetBounds();
    setup.objectDimensions = volume.max - volume.min;
    setup.planeResolution = caster.GetPlaneResolution();
    setup.weights = AnalysisPasses::ChannelWeights(channelCount);
    std::vector<uint32_t> voxelWeights;
    for (const DrawEntry& entry : m_drawList) {
        if (entry.id < 0 || size_t(entry.id) >= m_blockSlots.size()) continue;
        const int nodeDepth = OctreeNodes::Depth(entry.id, m_treeK);
        // How many finest-level nodes the block stands for: with K = 8, a height of 3 and a depth
        // of 1 it is 8 to the power 2, or 64. Coarse blocks thus count for all the data they
        // cover.
        voxelWeights.push_back(uint32_t(std::pow(double(K), double(std::max(h - nodeDepth, 0)))));
    }
    const auto counters = AnalysisPasses::RunIntensityVsDistance(m_renderer->GetIntenVsDisShader(), blocks, m_blockSize,
                                                                 common, setup, voxelWeights);
    // Until the root block is cached the pass repeats at every draw. A widened box that
    // delivered nothing is put back: an enlarged caster ignores the boxes shared after it.
    if (!rootCached || counters.empty()) {
        if (boxWidened) {
            caster.SaveBoxTransform(false, originalBox);
            caster.SetBoxTransform(originalBox);
            caster.SetPlaneResolution(originalResolution);
        }
        return;
    }
    // The number of samples on the plane, each with its own profile of `d` intervals.
    const size_t P = size_t(int(setup.planeResolution.x)) * size_t(int(setup.planeResolution.y));
    const size_t d = size_t(intervals);
    std::vector<std::vector<float>> tables[3];
    for (auto& table : tables) table.assign(P, std::vector<float>(d, 0.0f));
    // The counters hold three values per interval, the intervals of one sample side by side. With
    // 200 intervals, sample 1 at interval 2 starts at (200 + 2) * 3 = 606.
    for (size_t q = 0; q < P; ++q)
        for (size_t k = 0; k < d; ++k)
            for (size_t j = 0; j < 3; ++j) tables[j][q][k] = float(counters[(q * d + k) * 3 + j]);
    caster.SetIntensityProfiles(tables[0], tables[1], tables[2]);
    // Cleared only once the profiles have been delivered; the early return above leaves the
    // request standing.
    m_getIntenVsDis = false;
}
