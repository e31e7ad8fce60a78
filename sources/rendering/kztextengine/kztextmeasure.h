#pragma once
// Text sizes from laid-out elements, and word wrapping against a measured width.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rendering/kztextengine/kzglyphinfo.h"

namespace KZ {

struct TextSize {
    int32_t width = 0;
    int32_t height = 0;
    float extent = 0.0f;  // the tallest ascender minus descender
    float ascent = 0.0f;  // the tallest ascender: how far the first baseline lies below the top
};

// Width: the longest line's advances, truncated, plus 4, plus 1 when that is even (always
// odd); height: the line heights of the broken lines plus the tallest extent.
TextSize MeasureElements(const std::vector<GlyphInfo>& elements);

// The padded width of the truncated line width (as MeasureElements computes it).
int32_t PaddedWidth(float width);

// Removes every tag ("<", then characters other than "-" and ">", then any ">").
std::string StripTags(const std::string& text);

// Breaks `text` into lines no wider than `maxWidth` (as `measure` reports the padded width
// of a tag-free text), joined with "<n>". Words too long for a line are hyphenated; an empty
// string (with a logged error) when not even one character and "-" fit.
std::string WordWrap(const std::string& text, int32_t maxWidth, const std::function<int32_t(const std::string&)>& measure);

}  // namespace KZ
