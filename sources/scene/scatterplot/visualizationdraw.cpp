// What the scatter plot draws each frame: the grid through the plot cube, the axes with
// their labels, the colour bar, the points and the labels of the hovered and selected points.
#include <algorithm>
#include <cstdio>

#include "scene/scatterplot/plotcanvas.h"
#include "scene/scatterplot/visualization.h"
#include "interactiveobject/interactiveobject.h"

namespace MVD {

namespace {

constexpr float k_gridSize = 0.001f;
const glm::ivec4 k_gridColour(35, 35, 35, 35);
constexpr float k_axisSize = 0.005f;
const glm::ivec4 k_axisColour(10, 10, 10, 255);
constexpr float k_axisLabelSize = 0.0005f;
const glm::ivec4 k_white(255, 255, 255, 255);
constexpr float k_pointLabelSize = 0.0005f;
const glm::ivec4 k_pointLabelColour(200, 200, 0, 255);
const glm::ivec4 k_dimmedColour(100, 100, 100, 100);
// Labels of axes stand just off the cube, outside its lower corner.
constexpr float k_labelOffset = -0.01f;
constexpr float k_colourBarLabelOffset = 1.01f;

std::string Format(const char* format, float value) {
    // Wide enough for any float at three decimals: the largest has 39 digits before the point.
    char text[64];
    std::snprintf(text, sizeof(text), format, double(value));
    return text;
}

// The position of category k along an axis that spans the categories.
float CategoryPosition(size_t k, const Column& column) {
    // With a maximum of 2, categories 0, 1 and 2 stand at 0, 0.5 and 1. A maximum of 0 puts them
    // at 0 instead of dividing by zero.
    return column.GetMax() == 0.0f ? 0.0f : float(k) / column.GetMax();
}

}  // namespace

// Shrinks as points are added, within limits: up to 4 points give 0.025, 10 give 0.01, and 50 or
// more give 0.002.
float Visualization::BaseRadius(size_t pointCount) {
    return std::min(std::max(0.1f / float(pointCount), 0.002f), 0.025f);
}

// The floor keeps a highlighted point visible in crowded plots: 10 points give 0.011, while 50
// would give 0.0022 and get 0.008.
float Visualization::HighlightRadius(size_t pointCount) { return std::max(1.1f * BaseRadius(pointCount), 0.008f); }

glm::vec3 Visualization::ToWorld(const glm::vec3& plotPosition) const {
    return glm::vec3(m_box->GetModelMatrix() * glm::vec4(plotPosition, 1.0f));
}

void Visualization::Draw() {
    // The one check for a missing canvas; the methods called below use it unchecked, so they must
    // be reached through here.
    if (!m_services.canvas) return;
    DrawGrid();
    DrawAxes();
    DrawColourBar();
    DrawPoints();
    for (const PlotPoint* point : {&m_hoveredA, &m_hoveredB, &m_selected})
        if (point->valid) DrawPointLabel(*point);
}

// Draws 25 lines along each of the three directions, 75 in all. For i = 2, j = 1, k = 0 the line
// runs from (0.5, 0.25, 0) to (0.5, 0.25, 1).
void Visualization::DrawGrid() {
    PlotCanvas& canvas = *m_services.canvas;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            for (int k = 0; k < 3; ++k) {
                glm::vec3 from(0.0f);
                from[k] = float(i) * 0.25f;
                from[(k + 1) % 3] = float(j) * 0.25f;
                glm::vec3 to = from;
                to[(k + 2) % 3] = 1.0f;
                canvas.AddVertex(ToWorld(from), k_gridSize, k_gridColour);
                canvas.AddVertex(ToWorld(to), k_gridSize, k_gridColour);
                // Closed after every line, otherwise the end of one would be joined to the start
                // of the next.
                canvas.EndCylinderStrip();
            }
}

void Visualization::DrawLabel(const std::string& text, const glm::vec3& plotPosition, float size) {
    PlotLabel label;
    label.text = text;
    label.font = "Large";
    label.textColour = glm::vec4(255.0f);
    label.background = glm::vec4(0.0f);
    label.position = ToWorld(plotPosition);
    label.size = size;
    label.colour = k_white;
    m_services.canvas->DrawLabel(label);
}

void Visualization::DrawAxes() {
    PlotCanvas& canvas = *m_services.canvas;
    const float scale = m_box->GetScale();
    for (int i = 0; i < 3; ++i) {
        if (m_axisIndex[i] == -1) continue;
        glm::vec3 end(0.0f);
        end[i] = 1.0f;
        // Every axis starts again at the origin, so the single strip closed after the loop runs
        // back along an axis already drawn and adds no stray line between the axis ends.
        canvas.AddVertex(ToWorld(glm::vec3(0.0f)), scale * k_axisSize, k_axisColour);
        canvas.AddVertex(ToWorld(end), scale * k_axisSize, k_axisColour);
    }
    canvas.EndCylinderStrip();
    for (int i = 0; i < 3; ++i) {
        if (m_axisIndex[i] == -1) continue;
        const Column& column = *m_data.columns[size_t(m_axisIndex[i])];
        auto along = [i](float t) {
            // The other two coordinates stay at the offset: the middle of axis 0 is (0.5, -0.01,
            // -0.01).
            glm::vec3 p(k_labelOffset);
            p[i] = t;
            return p;
        };
        // Multiplied by the box's scale so that the text grows and shrinks with the plot.
        const float size = scale * k_axisLabelSize;
        if (column.GetType() == Text) {
            size_t k = 0;
            // The running count serves as the category's number, so the categories have to come in
            // the order of their values.
            for (const auto& category : column.GetCategories()) DrawLabel(category.first, along(CategoryPosition(k++, column)), size);
        } else {
            DrawLabel(column.GetName(), along(0.5f), size);
            DrawLabel(Format(column.GetType() == Decimal ? "%.3f" : "%.f", column.GetMax()), along(1.0f), size);
        }
    }
}

void Visualization::DrawColourBar() {
    // Without ramp colours the bar would explain colours the points do not have.
    if (!m_useRampColours || m_axisIndex[3] == -1) return;
    PlotCanvas& canvas = *m_services.canvas;
    const float scale = m_box->GetScale();
    // The bar follows the cube's edge at x = y = 1. Its three colours are those RampColour gives
    // at the top, middle and bottom of the range, so the two have to change together.
    canvas.AddVertex(ToWorld(glm::vec3(1.0f, 1.0f, 1.0f)), scale * k_axisSize, glm::ivec4(0, 255, 0, 255));
    canvas.AddVertex(ToWorld(glm::vec3(1.0f, 1.0f, 0.5f)), scale * k_axisSize, glm::ivec4(0, 0, 255, 255));
    canvas.AddVertex(ToWorld(glm::vec3(1.0f, 1.0f, 0.0f)), scale * k_axisSize, glm::ivec4(255, 0, 0, 255));
    canvas.EndCylinderStrip();
    const Column& column = *m_data.columns[size_t(m_axisIndex[3])];
    auto at = [](float z) { return glm::vec3(k_colourBarLabelOffset, k_colourBarLabelOffset, z); };
    const float size = scale * k_axisLabelSize;
    if (column.GetType() == Text) {
        size_t k = 0;
        for (const auto& category : column.GetCategories()) DrawLabel(category.first, at(CategoryPosition(k++, column)), size);
        return;
    }
    const char* format = column.GetType() == Decimal ? "%.3f" : "%.0f";
    DrawLabel(column.GetName(), at(0.5f), size);
    DrawLabel(Format(format, column.GetMax()), at(1.0f), size);
    DrawLabel(Format(format, column.GetMin()), at(0.0f), size);
}

void Visualization::DrawPoints() {
    if (m_points.empty()) return;
    PlotCanvas& canvas = *m_services.canvas;
    const float r = BaseRadius(m_points.size());
    const float highlight = HighlightRadius(m_points.size());
    const bool anyHovered = m_hoveredA.valid || m_hoveredB.valid;
    const glm::mat4 model = m_box->GetModelMatrix();
    for (const PlotPoint& point : m_points) {
        // While a point is selected, it is the only one drawn.
        if (m_selected.valid && !point.IsSame(m_selected)) continue;
        float size = r;
        glm::ivec4 colour = point.colour;
        // Drawn points are valid, so an empty hover or selection record never matches one.
        if (point.IsSame(m_hoveredA) || point.IsSame(m_hoveredB) || point.IsSame(m_selected)) {
            size = highlight;
        } else if (anyHovered) {
            // With a point hovered, the others shrink to a quarter and turn grey so that it stands
            // out.
            size = r / 4.0f;
            colour = k_dimmedColour;
        }
        const glm::vec3 world = ToWorld(point.position);
        canvas.AddVertex(world, size, colour);
        if (point.pickObject) {
            // The pick radius stays at the highlight size even for shrunken points, so they remain
            // as easy to hit.
            point.pickObject->SetRadius(highlight);
            glm::mat4 placed = model;
            // Only the translation is replaced: the sphere keeps the box's rotation and scale but
            // sits at the point.
            placed[3] = glm::vec4(world, 1.0f);
            point.pickObject->SetModelMatrix(placed);
        }
    }
    canvas.EndSpheres();
}

void Visualization::DrawPointLabel(const PlotPoint& point) {
    PlotCanvas& canvas = *m_services.canvas;
    PlotLabel label;
    label.text = point.label;
    label.font = "ScaleBar";
    label.textColour = glm::vec4(255.0f);
    label.background = glm::vec4(0.0f, 0.0f, 0.0f, 255.0f);
    const glm::ivec2 extent = canvas.MeasureLabel(point.label, label.font);
    // Lifts the label clear of the point, more for taller text and for the larger spheres of small
    // plots: 60 pixels and 10 points give 0.02 + 0.01 = 0.03. The lower bound of 1 avoids a
    // division by zero.
    const float raise = float(extent.y) * 0.00033333333f + 0.1f / float(std::max<size_t>(m_points.size(), 1));
    // The raise is added after the conversion to world space, so it goes along the world's z axis
    // however the box is turned.
    label.position = ToWorld(point.position) + glm::vec3(0.0f, 0.0f, raise);
    label.size = k_pointLabelSize;
    label.colour = k_pointLabelColour;
    canvas.DrawLabel(label);
}

}  // namespace MVD
