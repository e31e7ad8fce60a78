/*
 * Turns colour and opacity stops into a ramp one texel wide and k_height texels high, and shows it
 * to shaders through texture unit 5. The setters edit the stop lists by index and then call Bake,
 * which sorts copies and rewrites the raster. Baking changes memory alone, so Upload has to follow
 * before the GPU sees an edit. While the function is locked, SetStops parks its lists until
 * SetLocked releases them; the other setters still act at once.
 */
#include "volume/renderschemes/transferfunction.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "rendering/kztexture/kzglcontext.h"
#include "rendering/kztexture/kzglhandle.h"

// Shared by copies of the function, which show the same ramp.
struct TransferFunction::GpuTexture {
    KZ::GLTexture name;
};

namespace {

Raster MakeRamp() { return Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(1, TransferFunction::k_height, 1)); }

template <typename List>
bool ValidIndex(const List& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

// One pass of the ramp over a sorted stop list: the interpolation weight at v, moving to
// the next stop segment when v passes its upper stop (at most one stop per texel).
template <typename Stop, typename Value, typename Scale>
float StepWeight(const std::vector<Stop>& stops, float v, size_t& k, Value& lower, Value& upper, Scale scale) {
    // With fewer than two stops there is nothing to blend, so the weight stays 0 and the lower
    // value fills the whole ramp.
    if (stops.size() < 2) return 0.0f;
    if (v > stops[k].first) {
        // Past the last stop k no longer grows and lower becomes equal to upper. The weight may
        // then exceed 1 without effect: for stops at 0.2 and 0.6, v = 0.8 gives 1.5, and -0.5 plus
        // 1.5 times the same value is that value.
        k = std::min(k + 1, stops.size() - 1);
        lower = upper;
        upper = scale(stops[k].second);
    }
    // Up to the first stop the weight is 0, which holds the first value back to the start of the
    // ramp. With stops at 0.2 and 0.6, v = 0.3 gives 0.1 / 0.4 = 0.25.
    if (v > stops[0].first) return (v - stops[k - 1].first) / (stops[k].first - stops[k - 1].first);
    return 0.0f;
}

unsigned char ToByte(float value) {
    // Truncation toward zero; values outside the byte range wrap as a plain conversion would
    // not, so keep them inside instead of invoking undefined behaviour.
    const int truncated = static_cast<int>(std::clamp(value, -1.0f, 256.0f));
    return static_cast<unsigned char>(truncated & 0xFF);
}

}  // namespace

TransferFunction::TransferFunction() : m_raster(MakeRamp()) {}

TransferFunction::TransferFunction(std::vector<ColorStop> colorStops, std::vector<AlphaStop> alphaStops)
    : m_raster(MakeRamp()), m_colorStops(std::move(colorStops)), m_alphaStops(std::move(alphaStops)) {
    Bake();
}

TransferFunction::~TransferFunction() = default;

void TransferFunction::AddColorStop(const glm::vec3& color) {
    // A new colour stop starts at the upper end of the ramp and takes the last index, whatever the
    // positions of the others.
    m_colorStops.emplace_back(1.0f, color);
    Bake();
}

void TransferFunction::AddAlphaStop(float opacity, float position) {
    m_alphaStops.emplace_back(position, opacity);
    Bake();
}

void TransferFunction::RemoveColorStop(int index) {
    // An index outside the list changes nothing; the ramp is then baked again from the same stops.
    if (ValidIndex(m_colorStops, index)) m_colorStops.erase(m_colorStops.begin() + index);
    Bake();
}

void TransferFunction::RemoveAlphaStop(int index) {
    if (ValidIndex(m_alphaStops, index)) m_alphaStops.erase(m_alphaStops.begin() + index);
    Bake();
}

void TransferFunction::SetColorStopColor(int index, const glm::vec3& color) {
    if (ValidIndex(m_colorStops, index)) m_colorStops[static_cast<size_t>(index)].second = color;
    Bake();
}

void TransferFunction::SetColorStopPosition(int index, float position) {
    // Moving a stop past another does not change its index, because only Bake's copies are sorted.
    // A caller can go on using the same index during a drag.
    if (ValidIndex(m_colorStops, index)) m_colorStops[static_cast<size_t>(index)].first = position;
    Bake();
}

void TransferFunction::SetAlphaStopValue(int index, float opacity) {
    if (ValidIndex(m_alphaStops, index)) m_alphaStops[static_cast<size_t>(index)].second = opacity;
    Bake();
}

void TransferFunction::SetAlphaStopPosition(int index, float position) {
    if (ValidIndex(m_alphaStops, index)) m_alphaStops[static_cast<size_t>(index)].first = position;
    Bake();
}

void TransferFunction::SetStops(std::vector<ColorStop> colorStops, std::vector<AlphaStop> alphaStops) {
    if (m_fixed) {
        // A second call while locked replaces the parked lists, so the last one wins. An empty
        // list can be parked too, which is why a separate flag marks that something is waiting.
        m_pendingColors = std::move(colorStops);
        m_pendingAlphas = std::move(alphaStops);
        m_hasPending = true;
        return;
    }
    m_colorStops = std::move(colorStops);
    m_alphaStops = std::move(alphaStops);
    Bake();
}

void TransferFunction::SetLocked(bool locked) {
    m_fixed = locked;
    if (locked || !m_hasPending) return;
    // The lock and the flag are both cleared before SetStops runs, so it applies the lists instead
    // of parking them again. The clear calls afterwards give the moved-from vectors a known state.
    m_hasPending = false;
    SetStops(std::move(m_pendingColors), std::move(m_pendingAlphas));
    m_pendingColors.clear();
    m_pendingAlphas.clear();
}

void TransferFunction::Bake() {
    // The loop below writes through raw texel pointers, so a raster of another type, size or
    // without data is replaced first.
    if (m_raster.GetDataType() != Raster::RGBA8 || m_raster.GetSize() != glm::ivec3(1, k_height, 1) ||
        m_raster.GetDataSize() == 0)
        m_raster = MakeRamp();
    m_sortedColors.assign(m_colorStops.begin(), m_colorStops.end());
    m_sortedAlphas.assign(m_alphaStops.begin(), m_alphaStops.end());
    auto& colors = m_sortedColors;
    auto& alphas = m_sortedAlphas;
    const auto byPosition = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(colors.begin(), colors.end(), byPosition);
    std::sort(alphas.begin(), alphas.end(), byPosition);

    const auto scaleColor = [](const glm::vec3& c) { return c * 255.0f; };
    const auto scaleAlpha = [](float a) { return a * 255.0f; };
    // White and opaque are the defaults without stops. A single stop replaces the lower value
    // alone, which then fills the ramp because the weight is 0.
    glm::vec3 lowerColor(255.0f), upperColor(255.0f);
    if (!colors.empty()) lowerColor = scaleColor(colors[0].second);
    if (colors.size() >= 2) upperColor = scaleColor(colors[1].second);
    float lowerAlpha = 255.0f, upperAlpha = 255.0f;
    if (!alphas.empty()) lowerAlpha = scaleAlpha(alphas[0].second);
    if (alphas.size() >= 2) upperAlpha = scaleAlpha(alphas[1].second);
    // Both indices name the upper stop of the current segment and begin at 1, so StepWeight can
    // read the stop before it.
    size_t kc = 1, ka = 1;

    const float step = 1.0f / static_cast<float>(k_height);
    for (int i = 0; i < k_height; ++i) {
        // v runs from 0 to one step below 1, so a stop at 1.0 is approached but not passed.
        const float v = static_cast<float>(i) * step;
        const float w = StepWeight(colors, v, kc, lowerColor, upperColor, scaleColor);
        const float u = StepWeight(alphas, v, ka, lowerAlpha, upperAlpha, scaleAlpha);
        // The rows are filled from the far end: v = 0 lands in row k_height - 1 and the highest v
        // in row 0.
        unsigned char* texel = m_raster.GetScanLinePtr(k_height - 1 - i, 0);
        texel[0] = ToByte(lowerColor.r * (1.0f - w) + upperColor.r * w);
        texel[1] = ToByte(lowerColor.g * (1.0f - w) + upperColor.g * w);
        texel[2] = ToByte(lowerColor.b * (1.0f - w) + upperColor.b * w);
        texel[3] = ToByte((1.0f - u) * lowerAlpha + u * upperAlpha);
    }
}

// Without a current context this does nothing, so the function can be edited and baked where no
// OpenGL is available. Blending stays enabled on return.
void TransferFunction::Upload() {
    if (!KZ::HasCurrentGLContext()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!m_texture) m_texture = std::make_shared<GpuTexture>();
    glActiveTexture(GL_TEXTURE5);
    if (!m_texture->name) {
        m_texture->name = KZ::CreateGLTexture();
        glBindTexture(GL_TEXTURE_2D, m_texture->name.Get());
        // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
        // line the texture would be incomplete. These settings belong to the texture object and
        // are made once.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, m_texture->name.Get());
    }
    const glm::ivec3 size = m_raster.GetSize();
    // One RGBA8 texel is 4 bytes, so rows of a single texel meet this alignment without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 m_raster.GetScanLinePtr(0, 0));
    // The ramp stays bound to unit 5, and unit 0 is made active again for code that binds without
    // choosing a unit.
    glActiveTexture(GL_TEXTURE0);
}

// Returns 0 until an Upload with a current context has created the texture.
uint32_t TransferFunction::GetTextureName() const { return m_texture ? m_texture->name.Get() : 0; }
