#include "panels/teleprompterscroll.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace {
// The panel's scale: one pixel of its target in scene units.
constexpr float k_unitsPerPixel = 0.0025f;
// Below this length a direction (or side vector) is taken as none.
constexpr float k_tiny = 1e-6f;
}  // namespace

float TeleprompterScroll::EndFor(float internalLength) {
    return internalLength * (1.0f * 2.0f * k_unitsPerPixel) * 0.99865615f - 1.8553454f;
}

void TeleprompterScroll::Step(float seconds, float speed, float internalLength) {
    const float previous = offset;
    if (autoScroll || forwardHeld) {
        offset += seconds * speed;
    } else if (backHeld) {
        offset -= seconds * speed;
        if (offset < 0.0f) offset = 0.0f;
    }
    end = EndFor(internalLength);
    if (offset >= end) {
        offset = previous;
        autoScroll = false;
    }
}

bool TeleprompterScroll::IsAtEnd() const { return end == offset || std::isnan(end) || std::isnan(offset); }

TeleprompterCorners TeleprompterPanelCorners(const glm::vec3& viewCentre, const glm::vec3& position, float textHeight) {
    glm::vec3 d = viewCentre - position;
    const float distance = glm::length(d);
    // From the panel's own place any direction is as good: it faces along Y.
    d = std::isfinite(distance) && distance > k_tiny ? d / distance : glm::vec3(0.0f, 1.0f, 0.0f);
    glm::vec3 side(-d.y, d.x, 0.0f);
    const float sideLength = glm::length(side);
    // Looking straight along Z leaves no horizontal side from the direction: take X.
    side = sideLength > k_tiny ? side / sideLength : glm::vec3(1.0f, 0.0f, 0.0f);
    glm::vec3 up = glm::normalize(glm::cross(d, side));
    if (textHeight > 0.0f) up *= textHeight * k_unitsPerPixel;
    const glm::vec3 r = side * (2.0f / 3.0f);
    const glm::vec3 u = up * 0.5f;
    return {position - u - r, position + r - u, position + u - r};
}
