#pragma once
// The arithmetic of the volume-action menu's generated controls, apart from any tree: where
// sliders and option boxes sit, how value texts read and how far one handle step goes.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace VolumeMenuLayout {

// Generated sliders: the first global one, the spacing, the first one inside the channel block.
constexpr float k_firstSliderTop = 0.04f;
constexpr float k_sliderSpacing = 0.12f;
constexpr float k_firstBlockSliderTop = 0.255f;

// "%.3f " of a shader-unit value; the second form writes into a buffer the caller keeps.
std::string FormatShaderValue(float value);
void FormatShaderValue(float value, std::string& text);
// A double slider's value text: whole data units for 8- and 16-bit stores (halves away from
// zero), "%.3f " for every other sample type and for values that are not finite.
std::string FormatDataValue(float value, int dataType);
// Into a buffer the caller keeps (no allocation once it is large enough).
void FormatDataValue(float value, int dataType, std::string& text);

// One data unit of the store at each handle's place on the log-scaled mapping of a
// two-component parameter. Ranges for which the logarithm has no finite answer (an empty
// or overflowing range, a value at its edge) step by one data unit of the range instead.
struct HandleSteps {
    float minIncrement = 0.0f;
    float minDecrement = 0.0f;
    float maxIncrement = 0.0f;
    float maxDecrement = 0.0f;
};
HandleSteps DoubleSliderSteps(int dataType, const glm::vec2& native, const glm::vec2& minimum,
                              const glm::vec2& maximum);

// The rate index a frame-rate slider value selects: truncated, wrapped into 0 .. count - 1;
// 0 for a value that is not a number or without rates.
int FrameRateIndex(float sliderValue, int rateCount);

// The option boxes along their panel: `count` options (each counts, even one without a box)
// share count + 1 slots; a divider after a box moves the next ones by 0.4 of a slot.
struct OptionBoxPlace {
    float position = 0.0f;     // the box's last layout value (percent of the panel)
    bool divider = false;      // a divider follows the box
    float dividerLeft = 0.0f;  // the divider's left edge (percent)
};
struct OptionPlaces {
    std::vector<OptionBoxPlace> boxes;  // one per option that has a box, in order
    float surface = 0.0f;               // the "Surface" box after them
};
// `hasBox[i]` and `divider[i]` describe option i.
OptionPlaces PlaceOptionBoxes(const std::vector<bool>& hasBox, const std::vector<bool>& divider);

}  // namespace VolumeMenuLayout
