/*
 * Turns numbers into the texts, steps and positions that generated sliders and option boxes need.
 * The functions hold no state and touch no controls, so a result depends on the arguments alone.
 * Values that are not finite, and ranges that collapse, get a defined fallback instead of reaching
 * a label or a handle as a bad step.
 */
#include "menustates/volumemenulayout.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace VolumeMenuLayout {

void FormatShaderValue(float value, std::string& text) {
    // The text of "%.3f " (the value rounded exactly from its binary form), without the
    // format parsing of printf: a held handle writes it on every event.
    char buffer[48];
    // The widest finite float takes a sign, 39 digits, the point and 3 decimals, 44 characters.
    // The end passed is one short of the buffer so the trailing space still fits.
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof(buffer) - 1, static_cast<double>(value), std::chars_format::fixed, 3);
    char* end = written.ec == std::errc() ? written.ptr : buffer;
    *end++ = ' ';
    text.assign(buffer, static_cast<size_t>(end - buffer));
}

std::string FormatShaderValue(float value) {
    std::string text;
    FormatShaderValue(value, text);
    return text;
}

void FormatDataValue(float value, int dataType, std::string& text) {
    char buffer[48];
    int n = 0;
    // Example: 0.5 in an 8-bit store is 127.5 units and reads "128".
    if ((dataType == 0 || dataType == 1) && std::isfinite(value)) {
        const float scale = dataType == 0 ? 255.0f : 65535.0f;
        // Single precision, as the store's values are; roundf takes halves away from zero.
        const float units = std::roundf(value * scale);
        n = std::snprintf(buffer, sizeof(buffer), "%.0f", static_cast<double>(units));
    } else {
        FormatShaderValue(value, text);
        return;
    }
    text.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string FormatDataValue(float value, int dataType) {
    std::string text;
    FormatDataValue(value, dataType, text);
    return text;
}

namespace {

// |ln((g (v + d) + f) / (g v + f))| with f = e^min, g = e^max - f.
float LogStep(float v, float d, float minimum, float maximum) {
    const float f = std::exp(minimum);
    const float g = std::exp(maximum) - f;
    return std::fabs(std::log((g * (v + d) + f) / (g * v + f)));
}

float FiniteStep(float step, float fallback) { return std::isfinite(step) && step > 0.0f ? step : fallback; }

}  // namespace

HandleSteps DoubleSliderSteps(int dataType, const glm::vec2& native, const glm::vec2& minimum,
                              const glm::vec2& maximum) {
    // Types 0 and 1 give 255 and 65535 units. For types 3 and 4, h is so small that 0.5 + h is 0.5
    // again in single precision; the log step is then 0 and the fallback takes over.
    const int t = dataType < 0 ? 0 : dataType > 4 ? 4 : dataType;
    const double units = std::pow(2.0, 8.0 * t + 8.0) - 1.0;
    const float h = 1.0f / static_cast<float>(static_cast<uint64_t>(units));
    // One data unit of the slider's own range, for mappings without a finite log step.
    const float spanX = std::fabs(maximum.x - minimum.x) * h;
    const float spanY = std::fabs(maximum.y - minimum.y) * h;
    const float fallbackX = std::isfinite(spanX) && spanX > 0.0f ? spanX : h;
    const float fallbackY = std::isfinite(spanY) && spanY > 0.0f ? spanY : h;
    HandleSteps steps;
    steps.minIncrement = FiniteStep(LogStep(native.x, h, minimum.x, maximum.x), fallbackX);
    // With a range of -10 to 0, 8-bit data and a value of 0, stepping down makes the logarithm's
    // argument negative. The NaN is replaced by 10 / 255, about 0.039.
    steps.minDecrement = FiniteStep(LogStep(native.x, -h, minimum.x, maximum.x), fallbackX);
    steps.maxIncrement = FiniteStep(LogStep(native.y, h, minimum.y, maximum.y), fallbackY);
    steps.maxDecrement = FiniteStep(LogStep(native.y, -h, minimum.y, maximum.y), fallbackY);
    return steps;
}

int FrameRateIndex(float sliderValue, int rateCount) {
    if (rateCount <= 0 || !std::isfinite(sliderValue)) return 0;
    const float truncated = std::trunc(sliderValue);
    // The float 2147483647.0f is really 2^31, so what passes fits an int and the cast is defined.
    // With 5 rates, 7.9 gives 2 and -1 gives 4.
    if (truncated >= 2147483647.0f || truncated <= -2147483647.0f) return 0;
    const int index = static_cast<int>(truncated) % rateCount;
    return index < 0 ? index + rateCount : index;
}

OptionPlaces PlaceOptionBoxes(const std::vector<bool>& hasBox, const std::vector<bool>& divider) {
    OptionPlaces places;
    const float w = 1.0f / static_cast<float>(hasBox.size() + 1);
    float s = 0.0f;
    for (size_t i = 0; i < hasBox.size(); ++i) {
        // An option without a box narrows the slots through w but does not advance s. Three boxes
        // with a divider after the first sit at 12.5, 47.5 and 72.5, the divider at 30 and the
        // surface at 97.5.
        if (!hasBox[i]) continue;
        OptionBoxPlace box;
        box.position = 50.0f * w + 100.0f * s;
        if (i < divider.size() && divider[i]) {
            box.divider = true;
            box.dividerLeft = 120.00001f * w + 100.0f * s;
            s += 0.4f * w;
        }
        s += w;
        places.boxes.push_back(box);
    }
    places.surface = 100.0f * s + 50.0f * w;
    return places;
}

}  // namespace VolumeMenuLayout
