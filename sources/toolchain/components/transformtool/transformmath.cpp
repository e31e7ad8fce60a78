/*
 * Computes the turn, the matrices and the tests of a grab from the arguments alone.
 */
#include "toolchain/components/transformtool/transformmath.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

glm::quat HalfwayTurn(const glm::vec3& d0, const glm::vec3& d) {
    const glm::vec3 axis = glm::cross(d0, d);
    // For d0 = (1,0,0) and d = (0,1,0) this is (1, 0, 0, 1), a 90 degree turn about z once
    // normalised, which slerp halves to 45. Opposite unit vectors give length 0 and so the
    // identity.
    glm::quat q(1.0f + glm::dot(d0, d), axis.x, axis.y, axis.z);
    const float length = glm::length(q);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    q = q / length;
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    // Nearly the identity already: slerp's division by the sine of a tiny angle is unsafe.
    if (glm::dot(q, identity) > 0.9999999f) return glm::normalize(glm::mix(q, identity, 0.5f));
    return glm::slerp(q, identity, 0.5f);
}

glm::mat4 TwoHandMatrix(const glm::mat4& start, const glm::vec3& m0, const glm::vec3& m, const glm::quat& turn,
                        float s) {
    // Read from the right: m0 goes to the origin, is scaled and turned there, then lands on m, so
    // what lay at the old midpoint ends at the new one.
    return start * glm::translate(glm::mat4(1.0f), m) * glm::mat4_cast(turn) * glm::scale(glm::mat4(1.0f), glm::vec3(s)) *
           glm::translate(glm::mat4(1.0f), -m0);
}

glm::mat4 ControllerFrame(const glm::vec3& parentPosition, const glm::mat4& parentTurn, const glm::mat4& worldOrientation) {
    // The transpose serves as the inverse, which holds while parentTurn is a pure rotation.
    glm::mat4 turn = glm::transpose(glm::mat4(glm::mat3(parentTurn))) * glm::mat4(glm::mat3(worldOrientation));
    turn[3] = glm::vec4(parentPosition, 1.0f);
    return turn;
}

bool IsInsideBox(const glm::vec3& p, const glm::vec3& lo, const glm::vec3& hi) {
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

bool IsFiniteMatrix(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}
