#pragma once
// A line or block of text drawn by the text engine at the element's bottom-left corner;
// and the histogram quad whose shader draws bins, a colour matrix and two thresholds.
#include <array>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzgui/kzguielement.h"

namespace KZ {

class GUILabel : public GUIElement {
public:
    // Text engine alignment flags.
    enum : int32_t { k_top = 1, k_bottom = 2, k_vcenter = 4, k_left = 8, k_right = 16, k_hcenter = 32 };

    GUILabel() = default;
    std::unique_ptr<GUIElement> Duplicate() const override { return std::unique_ptr<GUIElement>(new GUILabel(*this)); }
    // Queues the text; no quad, no children.
    void Draw(const glm::mat4& viewProjection, bool recursive) override;
    void AddDrawState(DrawSignature& signature) const override;
    // Where the text is placed, in points from the screen's top-left corner.
    std::array<float, 2> GetTextPosition() const;

    std::string m_text;
    int32_t m_fontIndex = -1;
    bool m_styleFlag = true;
    std::array<int32_t, 4> m_color{255, 255, 255, 255};
    int32_t m_alignment = 0;

protected:
    GUILabel(const GUILabel&) = default;
    bool m_fontReported = false;
};

class GUIHistogram : public GUIElement {
public:
    GUIHistogram();
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIHistogram(*this));
    }
    void Draw(const glm::mat4& viewProjection, bool recursive) override;
    void AddOwnState(DrawSignature& signature) const override;
    void SetHistogram(const std::vector<glm::vec4>& bins) { m_bins = bins; }
    void SetColorMatrix(const glm::mat4& matrix) { m_colorMatrix = matrix; }
    void SetXThresholds(const glm::vec2& thresholds) { m_xThresholds = thresholds; }
    // The part of the x range drawn highlighted (fractions of the width).
    void SetHighlightRange(float low, float high) { m_xThresholds = glm::vec2(low, high); }
    glm::vec2 GetHighlightRange() const { return m_xThresholds; }
    const std::vector<glm::vec4>& GetHistogram() const { return m_bins; }

protected:
    GUIHistogram(const GUIHistogram&) = default;
    std::vector<glm::vec4> m_bins;
    glm::mat4 m_colorMatrix{1.0f};
    glm::vec2 m_xThresholds{0.0f, 1.0f};
};

}  // namespace KZ
