/*
 * Derives drawing matrices and colours from each hand's stored pose, section mask and selection,
 * without changing that state. The factor GetScale computes from the timer is what the other
 * methods take as their scale. GetMarkers builds on GetRotation, so sections move out from the
 * menu's origin as they grow.
 */
#include "virtualdisplay/virtualdisplayradial.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float k_halfPi = 1.57079632679f;
constexpr float k_sectionOffset = 0.1f;
constexpr float k_sectionDepth = 0.05f;
const glm::vec4 k_selectedColor(0.3f, 0.61f, 0.74f, 0.4f);
const glm::vec4 k_sectionColor(0.235f, 0.235f, 0.235f, 0.275f);

}  // namespace

float VirtualDisplayRadial::GetScale(bool isRight, int64_t now) const {
    // A start later than `now` clamps to 0; 100 ms after the start the factor is 0.5.
    const int64_t since = now - Hand(isRight).scaleStart;
    return static_cast<float>(std::clamp<int64_t>(since, 0, k_growMilliseconds)) * 0.005f;
}

glm::mat4 VirtualDisplayRadial::GetRotation(bool isRight, float scale) const {
    glm::mat4 rotation = Hand(isRight).transform;
    rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // Multiplying on the right turns about the menu's own x axis: column 1 becomes the pose's z
    // axis and column 2 its negated y axis, the directions GetMarkers offsets along.
    return glm::scale(glm::rotate(rotation, k_halfPi, glm::vec3(1, 0, 0)), glm::vec3(scale));
}

glm::mat4 VirtualDisplayRadial::GetBandTransform(bool isRight, float scale) const {
    return glm::scale(Hand(isRight).transform, glm::vec3(0.65f * scale));
}

int VirtualDisplayRadial::GetMarkers(int view, float scale, Markers& out) const {
    if (view < 4 || view > 7) return 0;
    const bool isRight = view == 5 || view == 7;
    const HandState& hand = Hand(isRight);
    const glm::mat4 r = GetRotation(isRight, scale);
    const glm::vec3 origin(hand.transform[3]);
    int count = 0;
    for (int i = 0; i < k_sections; ++i) {
        if (((hand.active >> i) & 1u) == 0) continue;
        // Sections 0 and 1 lie up and down the menu, 2 and 3 left and right of its centre.
        const float d = (i & 1) ? k_sectionOffset : -k_sectionOffset;
        glm::vec3 centre = origin + d * glm::vec3(i < 2 ? r[2] : r[0]);
        if (view != 7) centre -= k_sectionDepth * glm::vec3(r[1]);
        const bool selected = i == hand.selected;
        const float k = selected ? (view == 7 ? 1.25f : 1.1f) : 1.0f;
        // Markers are packed from the front: mask 0b1010 puts sections 1 and 3 in out[0] and
        // out[1], and later entries keep their old contents.
        Marker& marker = out[static_cast<size_t>(count++)];
        // The factor k enlarges the axes but not the centre, so a selected section grows in place.
        marker.world = glm::mat4(r[0] * k, r[1] * k, r[2] * k, glm::vec4(centre, 1.0f));
        marker.color = selected ? k_selectedColor : k_sectionColor;
    }
    return count;
}
