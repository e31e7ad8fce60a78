#include "dronecamera/droneframe.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace {

bool FiniteFrameVector(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The horizontal unit vector to the left of a forward direction, or false when the forward
// has no usable horizontal part.
bool HorizontalLeft(const glm::vec3& forward, glm::vec3& left) {
    const glm::vec3 l(-forward.y, forward.x, 0.0f);
    const float length = glm::length(l);
    if (!std::isfinite(length) || length <= 1e-6f * glm::length(forward)) return false;
    left = l / length;
    return true;
}

}  // namespace

glm::mat4 DroneFrame::Matrix(const glm::vec3& position) const {
    return glm::mat4(glm::vec4(left, 0.0f), glm::vec4(up, 0.0f), glm::vec4(forward, 0.0f), glm::vec4(position, 1.0f));
}

DroneFrame MakeDroneFrame(const glm::vec3& from, const glm::vec3& target, const glm::vec3& fallbackLeft) {
    glm::vec3 keptLeft(-1.0f, 0.0f, 0.0f);
    if (FiniteFrameVector(fallbackLeft)) {
        // Only the horizontal part can serve as a left.
        const glm::vec3 flat(fallbackLeft.x, fallbackLeft.y, 0.0f);
        const float length = glm::length(flat);
        if (length > 1e-6f) keptLeft = flat / length;
    }
    DroneFrame frame;
    const glm::vec3 d = target - from;
    const float distance = glm::length(d);
    if (!FiniteFrameVector(d) || !std::isfinite(distance) || distance <= 1e-6f) {
        // Nowhere to look: level, along the forward whose left is the kept one.
        frame.forward = glm::vec3(keptLeft.y, -keptLeft.x, 0.0f);
        frame.left = keptLeft;
    } else {
        frame.forward = d / distance;
        // Straight up or down has no horizontal left of its own: the kept one serves.
        if (!HorizontalLeft(frame.forward, frame.left)) frame.left = keptLeft;
    }
    frame.up = glm::normalize(glm::cross(frame.forward, frame.left));
    return frame;
}
