// The per-frame drawing of the measurements and the scale bar.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzconstants.h"

namespace {

constexpr float k_pointSize = 0.004f;
constexpr float k_dashSize = 0.001f;
constexpr float k_highlightSize = 0.006f;
// Texts are drawn this many room units per pixel of their texture.
constexpr float k_textPixelSize = 0.0012f;
const glm::ivec4 k_labelLineColour(25, 25, 25, 255);
const glm::ivec4 k_highlightColour(255, 60, 0, 255);
const glm::ivec4 k_textAnchorColour(0, 0, 0, 255);
const glm::ivec4 k_red(255, 0, 0, 255), k_green(0, 255, 0, 255), k_blue(0, 0, 255, 255);
const glm::ivec4 k_scaleBarCorner(255, 240, 0, 255);
const glm::vec4 k_white(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 k_black(0.0f, 0.0f, 0.0f, 255.0f);
const glm::vec4 k_scaleBarBackground(0.1f, 0.1f, 0.1f, 1.0f);
const glm::ivec2 k_angleTextSize(49, 15), k_lengthTextSize(75, 15);
// The scale bar's text box: its measured text with a margin around the font's outline, or
// this size where nothing measures texts. A fixed box cut "12 units" in the font's size.
const glm::ivec2 k_scaleBarTextSize(75, 15), k_scaleBarTextMargin(8, 3);
// Dashes one frame draws at most: beyond them (a peer's far-off points, thousands of
// anchors) segments are drawn whole, so a frame's geometry stays bounded.
constexpr int k_dashesPerFrame = 1 << 16;

glm::ivec4 MeasurementColour(size_t i) { return glm::ivec4(GetIndexedColorRGBA(static_cast<int>(i))); }

bool IsFinite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void Point(GeometryRenderer& renderer, const glm::vec3& p, float size, const glm::ivec4& colour) {
    renderer.AddVertex(p, size, colour);
    renderer.EndPoints();
}

}  // namespace

float MeasuringToolManager::Size(float roomSize) const { return roomSize * m_drawScale; }

void MeasuringToolManager::DrawDashedLine(GeometryRenderer& renderer, const glm::vec3& s, const glm::vec3& e, float dash,
                                          const glm::ivec4& colour) const {
    const float length = glm::distance(s, e);
    // Coincident ends have no direction: nothing to draw, and no NaN in the lists.
    if (!(length > 0.0f) || !std::isfinite(length) || !(dash > 0.0f) || !std::isfinite(dash)) return;
    const glm::vec3 d = (e - s) / length;
    const float dashes = std::ceil(length / (2.0f * dash));
    if (!(dashes <= float(m_dashesLeft))) dash = length;
    m_dashesLeft -= dash == length ? 1 : static_cast<int>(dashes);
    for (float t = 0.0f; t < length; t = std::min(t + dash, length) + dash) {
        renderer.AddVertex(s + t * d, Size(k_dashSize), colour);
        renderer.AddVertex(s + std::min(t + dash, length) * d, Size(k_dashSize), colour);
        renderer.EndLineStrip();
    }
}

void MeasuringToolManager::DrawText(GeometryRenderer& renderer, const glm::vec3& at, const std::string& text,
                                    const glm::ivec2& size, const glm::vec4& background, bool flag,
                                    const glm::ivec4& anchorColour) const {
    // This renderer's billboard size is the longer side of the image in model units.
    renderer.AddVertex(at, Size(k_textPixelSize) * float(std::max(size.x, size.y)), anchorColour);
    renderer.SetBillboardTexture(m_host ? m_host->GetLabelTexture(text, k_white, background, size, flag) : nullptr, size,
                                 size / 2);
    renderer.EndBillboards();
}

void MeasuringToolManager::InitScaleBar(const glm::vec3& c) {
    float sorted[3] = {c.x, c.y, c.z};
    std::sort(sorted, sorted + 3);
    const float length = std::trunc(0.4f * sorted[1]);
    m_scaleBarLength = std::isfinite(length) ? length : 0.0f;
    // Beyond the box's front left edge, its upright axis ending two units above the top: in
    // the desktop's first view the volume's lower edge lies behind the window's VR panel, its
    // upper edge in the clear.
    m_scaleBarPosition = glm::vec3(-2.0f - c.x, -2.0f - c.y, 2.0f + c.z - m_scaleBarLength);
}

void MeasuringToolManager::DrawScaleBar(GeometryRenderer& renderer) {
    const glm::vec3 P = m_scaleBarPosition;
    const float L = m_scaleBarLength;
    if (!IsFinite(P) || !std::isfinite(L)) return;
    const glm::vec3 X = P + glm::vec3(L, 0, 0), Y = P + glm::vec3(0, L, 0), Z = P + glm::vec3(0, 0, L);
    if (m_isScaleBarHighlighted)
        renderer.AddVertex(P, Size(0.008f), k_red);
    else
        renderer.AddVertex(P, Size(k_pointSize), k_scaleBarCorner);
    renderer.AddVertex(X, Size(k_pointSize), k_red);
    renderer.AddVertex(Y, Size(k_pointSize), k_green);
    renderer.AddVertex(Z, Size(k_pointSize), k_blue);
    renderer.EndPoints();
    const std::pair<glm::vec3, glm::ivec4> axes[3] = {{X, k_red}, {Y, k_green}, {Z, k_blue}};
    for (const auto& [end, colour] : axes) {
        renderer.AddVertex(P, Size(0.002f), colour);
        renderer.AddVertex(end, Size(0.002f), colour);
        renderer.EndCylinderStrip();
    }
    const double whole = std::trunc(double(L));
    char number[32];
    snprintf(number, sizeof(number), "%.0f", std::abs(whole) < 1e15 ? whole : 0.0);
    // A project that stored no unit says "??": the bar then counts plain units.
    std::string unit = m_host ? m_host->GetProjectUnit() : std::string();
    if (unit.empty() || unit == "??") unit = "units";
    const std::string text = std::string(number) + " " + unit;
    glm::ivec2 size = m_host ? m_host->MeasureLabelText(text, true) : glm::ivec2(0);
    size = size.x > 0 && size.y > 0 ? size + 2 * k_scaleBarTextMargin : k_scaleBarTextSize;
    // Under the x axis from the corner on, a text's height down, where the axes leave it free.
    const float pixel = Size(k_textPixelSize);
    const glm::vec3 at = P + glm::vec3(0.5f * pixel * float(size.x), 0.0f, -pixel * float(size.y));
    DrawText(renderer, at, text, size, k_scaleBarBackground, true, k_red);
}

void MeasuringToolManager::Update(GeometryRenderer* target) {
    FollowWorldState();
    if (!target) return;
    m_dashesLeft = k_dashesPerFrame;
    GeometryRenderer& renderer = *target;
    m_drawScale = m_host ? m_host->GetRoomToProjectScale() : 1.0f;
    if (!(m_drawScale > 0.0f) || !std::isfinite(m_drawScale)) m_drawScale = 1.0f;
    if (ConfigManager::GetBoolVariable("scaleBar")) DrawScaleBar(renderer);
    if (!m_showMeasurements) return;

    if (m_isHovering) {
        for (const HoveredMeasurement& r : m_hovered) {
            glm::vec3 p(0.0f);
            if (r.kind == 1 && r.measurement >= 0 && size_t(r.measurement) < m_lengthMeasurements.size() &&
                r.anchor >= 0 && size_t(r.anchor) < m_lengthMeasurements[size_t(r.measurement)].size()) {
                p = m_lengthMeasurements[size_t(r.measurement)][size_t(r.anchor)].position;
            } else if (r.kind == 2 && r.measurement >= 0 && size_t(r.measurement) < m_angleMeasurements.size()) {
                const AngleAnchor& angle = m_angleMeasurements[size_t(r.measurement)];
                if (r.pointIndex == 1) p = angle.position;
                else if (r.pointIndex == 2) p = angle.ref1;
                else if (r.pointIndex == 3) p = angle.ref2;
            }
            if (p != glm::vec3(0.0f)) Point(renderer, p, Size(k_highlightSize), k_highlightColour);
        }
    }

    const glm::mat4 inverse = m_host ? m_host->GetInverseModelMatrix() : glm::mat4(1.0f);
    const glm::vec3 o(inverse * glm::vec4(0.0f, 0.0f, -0.012f, 0.0f));
    const float dash = 2.0f * glm::length(o);
    char text[128];

    for (size_t i = 0; i < m_angleMeasurements.size(); ++i) {
        const AngleAnchor& angle = m_angleMeasurements[i];
        const glm::ivec4 k = MeasurementColour(i);
        renderer.AddVertex(angle.position, Size(k_pointSize), k);
        renderer.AddVertex(angle.ref1, Size(k_pointSize), k);
        renderer.AddVertex(angle.ref2, Size(k_pointSize), k);
        renderer.EndPoints();
        DrawDashedLine(renderer, angle.ref1, angle.position, dash, k);
        DrawDashedLine(renderer, angle.ref2, angle.position, dash, k);
        snprintf(text, sizeof(text), "%.2f\xC2\xB0", double(std::isfinite(angle.angle) ? angle.angle : 0.0f));
        DrawText(renderer, angle.position + o, text, k_angleTextSize, k_black, false, k_textAnchorColour);
    }

    const glm::mat4 model = m_host ? m_host->GetModelMatrix() : glm::mat4(1.0f);
    bool moved = false;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (model[c][r] < m_lastModelMatrix[c][r] || model[c][r] > m_lastModelMatrix[c][r]) moved = true;
    m_lastModelMatrix = model;

    const std::string unit = m_host ? m_host->GetProjectUnit() : std::string();
    for (size_t i = 0; i < m_lengthMeasurements.size(); ++i) {
        const std::vector<Anchor>& anchors = m_lengthMeasurements[i];
        if (anchors.empty()) continue;
        const glm::ivec4 k = MeasurementColour(i);
        Point(renderer, anchors.front().position, Size(k_pointSize), k);
        for (size_t a = 0; a < anchors.size(); ++a) {
            Point(renderer, anchors[a].position, Size(k_pointSize), k);
            if (a > 0) DrawDashedLine(renderer, anchors[a - 1].position, anchors[a].position, dash, k);
        }
        const float total = anchors.back().totalLength;
        snprintf(text, sizeof(text), "%.2f %s", double(std::isfinite(total) ? total : 0.0f), unit.c_str());
        glm::vec3 at = anchors.back().position + o;
        if (i < m_labels.size()) {
            const glm::vec3 second = m_labels[i]->GetSecondPosition();
            // Handles follow the project only when it moved; otherwise they stay where dropped.
            if (moved) m_labels[i]->PlaceInWorld(glm::vec3(model * glm::vec4(second, 1.0f)));
            DrawDashedLine(renderer, anchors.back().position, second, dash, k_labelLineColour);
            at = second;
        }
        DrawText(renderer, at, text, k_lengthTextSize, k_black, false, k_textAnchorColour);
    }
}
