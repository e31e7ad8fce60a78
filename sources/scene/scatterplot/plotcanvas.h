#pragma once
// What the scatter plot draws through: sized, coloured vertices closed into cylinder strips
// or spheres, and text labels as camera-facing billboards. The engine's canvas is the
// geometry renderer with the label textures; tests record the calls.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace MVD {

struct PlotLabel {
    std::string text;
    // A text engine font style ("Large", "ScaleBar").
    std::string font;
    // 0..255 each.
    glm::vec4 textColour{255.0f};
    glm::vec4 background{0.0f};
    glm::vec3 position{0.0f};
    // Model units per pixel of the text.
    float size = 0.0f;
    glm::ivec4 colour{255};
};

class PlotCanvas {
public:
    virtual ~PlotCanvas() = default;
    virtual void AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) = 0;
    virtual void EndCylinderStrip() = 0;
    virtual void EndSpheres() = 0;
    // The text's extent in pixels in the font, laid out on a 72 x 72 screen.
    virtual glm::ivec2 MeasureLabel(const std::string& text, const std::string& font) = 0;
    // One billboard of the label's texture at its position.
    virtual void DrawLabel(const PlotLabel& label) = 0;
};

}  // namespace MVD
