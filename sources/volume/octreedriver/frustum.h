#pragma once
// A view frustum as six normalised planes and its eight corners, both in the coordinates of
// the matrix it was made from (the volume's model coordinates for block culling).
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "volume/octreedriver/aabbf.h"

struct Frustum {
    // Left, right, bottom, top, near, far; inside where a·x + b·y + c·z + d >= 0.
    std::array<glm::vec4, 6> planes{};
    std::array<glm::vec3, 8> corners{};

    // The planes row4 ± row1, row4 ± row2, row4 ± row3 of the matrix, normalised; each corner
    // meets one x-, one y- and one z-plane (the origin where their normals are dependent).
    static Frustum FromMatrix(const glm::mat4& m);
    // False when the whole box lies outside one plane, or the whole frustum beyond one face
    // of the box; true otherwise (a conservative test).
    bool IntersectsBox(const aabbf& box) const;
};
