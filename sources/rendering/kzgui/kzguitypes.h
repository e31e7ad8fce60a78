#pragma once
// Plain records of the GUI toolkit: the screen an element tree is laid out on, the layout
// rules and the rectangle they resolve to. No graphics here, so layout runs headless.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace KZ {

struct GUIScreen {
    float halfHeight = 1.0f;  // half the screen height in GUI units
    float aspect = 1.0f;      // width / height
    int32_t width = 1;        // pixels
    int32_t height = 1;
    glm::vec2 pointsPerPixel{1.0f, 1.0f};
};

enum class GUIAnchor : int32_t {
    None = 0,
    Left = 1,
    Right = 2,
    Width = 3,
    Top = 4,
    Bottom = 5,
    Height = 6,
    ConstAspect = 7,
    CenterLeft = 8,
    CenterRight = 9,
    CenterBottom = 10,
    CenterTop = 11,
};

enum class GUIUnit : int32_t { Abs = 0, Rel = 1, Pt = 2 };

struct GUILayoutConstraint {
    GUIAnchor anchor = GUIAnchor::None;
    GUIUnit unit = GUIUnit::Abs;
    float value = 0.0f;
};

// left, top, right, bottom with top above bottom (y grows upwards).
struct GUIRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float Width() const { return right - left; }
    float Height() const { return top - bottom; }
};

enum class GUIElementClass : int32_t {
    Plain = 0,
    Label,
    Static,
    Button,
    DraggableWindow,
    Slider,
    ScrubbingSlider,
    Timeline,
    DoubleSlider,
    DoubleScrubbingSlider,
    MultiSlider,
    MultiScrubbingSlider,
    CheckBox,
    RadioButton,
    ScrollWindow,
    Draggable,
    Histogram,
};

// Problems met while resolving rules; the caller logs each kind once per element.
enum GUILayoutFault : uint32_t {
    k_layoutFaultZeroAspect = 1u,
    k_layoutFaultZeroPoints = 2u,
};

// Resolves the rules inside `parent`. Rules that would divide by zero (ConstAspect 0, a Pt
// rule with 0 points per pixel) are skipped and flagged in `faults`.
GUIRect ResolveLayout(const std::vector<GUILayoutConstraint>& rules, const GUIRect& parent, const glm::vec2& pixelSize,
                      const glm::vec2& pointsPerPixel, uint32_t* faults);

}  // namespace KZ
