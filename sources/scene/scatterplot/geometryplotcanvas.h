#pragma once
// The scatter plot's canvas in the engine: the session's geometry renderer, with labels
// rendered by the text engine into the label texture factory's cached textures.
#include "scene/scatterplot/plotcanvas.h"

class GeometryRenderer;
class LabelTextureFactory;

namespace MVD {

class GeometryPlotCanvas : public PlotCanvas {
public:
    // Either may be null: then nothing is drawn (labels need both).
    GeometryPlotCanvas(GeometryRenderer* renderer, LabelTextureFactory* labels);
    void AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) override;
    void EndCylinderStrip() override;
    void EndSpheres() override;
    glm::ivec2 MeasureLabel(const std::string& text, const std::string& font) override;
    void DrawLabel(const PlotLabel& label) override;

private:
    GeometryRenderer* m_renderer;
    LabelTextureFactory* m_labels;
};

}  // namespace MVD
