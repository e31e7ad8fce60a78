/*
 * Builds the tick marks of a time ruler and sizes the bar by zoom. Each setter stores its value
 * and runs RebuildTicks, which derives a whole-second spacing from the length per second and
 * replaces the tick children only when that spacing changes or the duration did. The duration
 * starts at 0, and until it is set a rebuild logs an error and adds no ticks.
 */
#include "rendering/kzgui/kzguitimeline.h"

#include <cmath>
#include <string>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzmaterials/kzmaterial.h"

namespace KZ {

namespace {
// The flat-colour GUI program: the engine's "Sprite" program draws screen quads, not GUI rectangles.
constexpr const char* k_tickShader = "GUIColor";
}  // namespace

void GUITimeline::SetDuration(int32_t milliseconds) {
    // Compared before the overwrite; a new duration forces a rebuild because tick positions depend
    // on it even when the spacing stays equal.
    const bool changed = milliseconds != m_duration;
    m_duration = milliseconds;
    RebuildTicks(changed);
}

void GUITimeline::SetLength(float length) {
    m_length = length;
    RebuildTicks(false);
}

void GUITimeline::SetZoom(float zoom) {
    m_zoom = zoom;
    RebuildTicks(false);
    for (GUILayoutConstraint& rule : m_constraints) {
        if (rule.anchor == GUIAnchor::Width) {
            rule.value = m_zoom * m_length;
            break;
        }
    }
}

void GUITimeline::RebuildTicks(bool force) {
    if (m_length < 0.0f || m_duration < 0 || m_zoom < 0.0f) return;
    if (m_duration == 0) {
        // The spacing divides by the span: a timeline without duration has no ticks.
        Print(LogError, "Timeline '%s' has a duration of 0: no ticks", m_name.c_str());
        return;
    }
    const double seconds = m_duration * 0.001;
    const double rate = static_cast<double>(m_length) / seconds * static_cast<double>(m_zoom);
    // Capped before the cast, since converting an infinite or oversized double to an integer is
    // undefined; at the cap the power underflows to 0 and t becomes 1.
    const int64_t k = std::isfinite(rate) && rate < 1e9 ? static_cast<int64_t>(rate) : 1000000000;
    // With 103000 ms, length 520 and zoom 1, k is 5, t 24, q 4, step 25 and r 3; ticks fall at 14,
    // 39, 64 and 89, leaving 14 seconds at both ends.
    int64_t t = static_cast<int64_t>(std::ceil(30.0 * std::pow(0.95, static_cast<double>(k))));
    if (t == 0) t = 1;
    const int64_t n = static_cast<int64_t>(seconds);
    int64_t q = n / t;
    // A span shorter than t would otherwise divide by zero below.
    if (q == 0) q = 1;
    int64_t step = n / q;
    if (step < 1) step = 1;
    const int64_t r = n % q;
    // Very long spans at a coarse zoom: widen the spacing rather than build countless ticks.
    while (n / step > k_maxTicks) step *= 2;
    const int64_t first = r != 0 ? (step + r + 1) / 2 : step;
    if (step == m_tickStep && !force) return;
    m_ticksRebuilt = true;
    // Backwards, so erasing keeps the remaining indices valid; the match relies on the name
    // AddTick gives.
    for (size_t i = m_children.size(); i-- > 0;)
        if (m_children[i]->m_name.find("tickMark") != std::string::npos) m_children.erase(m_children.begin() + static_cast<long>(i));
    m_tickStep = static_cast<int32_t>(step);
    for (int64_t time = first; time < n; time += step) AddTick(static_cast<int32_t>(time));
}

void GUITimeline::AddTick(int32_t seconds) {
    const std::string tickName = m_name + "_tickMark_" + std::to_string(seconds);
    auto mark = std::make_unique<GUIElement>();
    mark->Init(tickName);
    RenderProxy proxy;
    proxy.SetMesh(GUIGraphics::CreateQuad({0.0f, 0.0f}, {1.0f, 1.0f}));
    proxy.SetMaterial(GUIGraphics::CreateMaterialInstance(k_tickShader, tickName + "_material"));
    proxy.SetColor(glm::vec4(49.0f, 100.0f, 121.0f, 255.0f) / 255.0f);
    mark->SetRenderProxy(proxy);
    mark->AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Pt, 5.0f);
    mark->AddLayoutConstraint(GUIAnchor::Height, GUIUnit::Pt, 80.0f);
    mark->AddLayoutConstraint(GUIAnchor::Top, GUIUnit::Pt, -35.0f);
    // A percentage of the duration, independent of zoom: second 25 of 100000 ms gives 25.
    mark->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Rel,
                              static_cast<float>(100000.0 / m_duration * seconds));
    auto label = std::make_unique<GUILabel>();
    label->Init(tickName + "_label");
    char text[32];
    std::snprintf(text, sizeof(text), " %d ", seconds);
    label->m_text = text;
    label->m_fontIndex = 4;
    label->m_styleFlag = true;
    label->m_alignment = GUILabel::k_bottom;
    label->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Pt, -20.0f);
    label->AddLayoutConstraint(GUIAnchor::Top, GUIUnit::Pt, -15.0f);
    label->AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Abs, 0.0f);
    label->AddLayoutConstraint(GUIAnchor::Height, GUIUnit::Abs, 0.0f);
    mark->AddChild(std::move(label));
    AddChild(std::move(mark));
}

}  // namespace KZ
