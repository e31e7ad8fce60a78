#pragma once
// The teleprompter's scrolling and the corners of its panel in the scene, apart from any
// drawing so that both can be checked as plain arithmetic.
#include <array>

#include <glm/vec3.hpp>

struct TeleprompterScroll {
    float offset = 0.0f;
    float end = 0.0f;
    bool autoScroll = false;
    bool backHeld = false;
    bool forwardHeld = false;

    // Where scrolling stops for a list of that internal length; texts shorter than about 372
    // pixels end below 0, so that any forward step is undone at once.
    static float EndFor(float internalLength);
    // One frame: forward while auto scrolling or held forward, else back while held back
    // (never below 0). Reaching the end undoes the step and ends auto scrolling.
    void Step(float seconds, float speed, float internalLength);
    bool IsAtEnd() const;
};

// The panel's corners: bottom-left, bottom-right and top-left, for the textured quad.
using TeleprompterCorners = std::array<glm::vec3, 3>;

// The panel at `position` facing `viewCentre`: 4/3 wide and 1 high, or `textHeight` x 0.0025
// high in single-script mode (`textHeight` > 0). Its side vector stays horizontal; where the
// view looks straight along Z (or from the panel's own place) it is the X axis.
TeleprompterCorners TeleprompterPanelCorners(const glm::vec3& viewCentre, const glm::vec3& position, float textHeight);
