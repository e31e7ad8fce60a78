/*
 * Finds the view volume's corners by sending those of the normalised cube back through the inverse
 * projection.
 */
#include "toolchain/components/cameratool/viewfinder.h"

#include <glm/gtc/matrix_transform.hpp>

namespace Viewfinder {

glm::mat4 Projection() { return glm::perspective(glm::radians(k_fieldOfView), k_aspect, k_near, k_far); }

std::array<glm::vec3, 8> Corners() {
    const glm::mat4 inverse = glm::inverse(Projection());
    std::array<glm::vec3, 8> corners;
    for (int k = 0; k < 8; ++k) {
        const glm::vec4 unit(k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f, 1.0f);
        const glm::vec4 v = inverse * unit;
        // The inverse of a perspective leaves w other than 1, so only the divided vector is a
        // position.
        corners[size_t(k)] = glm::vec3(v) / v.w;
    }
    return corners;
}

}  // namespace Viewfinder
