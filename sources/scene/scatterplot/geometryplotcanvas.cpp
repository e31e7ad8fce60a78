/*
 * Passes vertices and strip or sphere ends on to the geometry renderer, and turns each label into
 * a textured billboard. Measuring and drawing a label both borrow the shared text engine at a
 * fixed screen size and give it back on return. MeasureLabel needs only the text engine, so it
 * also works without a renderer.
 */
#include "scene/scatterplot/geometryplotcanvas.h"

#include <algorithm>
#include <array>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"

namespace MVD {

namespace {

// One side for measuring and drawing, so the extent a caller measures matches that of the label
// drawn.
constexpr int32_t k_labelScreenSide = 72;

// The text engine laid out on the labels' screen for one measurement, then put back.
class LabelScreen {
public:
    LabelScreen() : m_engine(KZ::TextEngine::GetInstance()), m_saved(m_engine.GetScreenSize()) {
        m_engine.SetScreenSize(k_labelScreenSide, k_labelScreenSide);
    }
    // Restoring here covers the early returns of the label methods too.
    ~LabelScreen() { m_engine.SetScreenSize(m_saved[0], m_saved[1]); }
    KZ::TextEngine& Engine() { return m_engine; }

private:
    // Must stay declared before m_saved, whose initialiser reads the screen size through this
    // reference.
    KZ::TextEngine& m_engine;
    std::array<int32_t, 2> m_saved;
};

}  // namespace

GeometryPlotCanvas::GeometryPlotCanvas(GeometryRenderer* renderer, LabelTextureFactory* labels)
    : m_renderer(renderer), m_labels(labels) {}

void GeometryPlotCanvas::AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) {
    if (m_renderer) m_renderer->AddVertex(position, size, colour);
}

void GeometryPlotCanvas::EndCylinderStrip() {
    if (m_renderer) m_renderer->EndCylinderStrip();
}

void GeometryPlotCanvas::EndSpheres() {
    if (m_renderer) m_renderer->EndSpheres();
}

glm::ivec2 GeometryPlotCanvas::MeasureLabel(const std::string& text, const std::string& font) {
    LabelScreen screen;
    if (!screen.Engine().IsInitialised()) return glm::ivec2(0);
    const std::array<int32_t, 2> extent =
        screen.Engine().MeasureText(text, {255, 255, 255, 255}, screen.Engine().GetFontIndex(font));
    return glm::ivec2(extent[0], extent[1]);
}

// The billboard keeps the text's proportions: a text of 200 x 20 pixels with size 0.0005 gets a
// billboard size of 200 * 0.0005 = 0.1.
void GeometryPlotCanvas::DrawLabel(const PlotLabel& label) {
    if (!m_renderer || !m_labels) return;
    LabelScreen screen;
    if (!screen.Engine().IsInitialised()) return;
    const int32_t font = screen.Engine().GetFontIndex(label.font);
    const std::array<int32_t, 2> measured = screen.Engine().MeasureText(label.text, {255, 255, 255, 255}, font);
    const glm::ivec2 extent(measured[0], measured[1]);
    // Text without an extent has no image to make a texture from.
    if (extent.x <= 0 || extent.y <= 0) return;
    // The factory takes its background in 0..1.
    KZ::TexturePtr texture =
        m_labels->GetLabelTexture(label.text, label.textColour, label.background / 255.0f, font, extent, true);
    if (!texture) return;
    m_renderer->SetBillboardTexture(texture, extent, extent / 2);
    // A label's size is given per pixel of its text; the renderer's billboard size is the
    // image's longer side.
    m_renderer->AddVertex(label.position, label.size * float(std::max(extent.x, extent.y)), label.colour);
    // Closed for each label, because each one brings its own texture.
    m_renderer->EndBillboards();
}

}  // namespace MVD
