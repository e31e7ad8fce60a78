/*
 * Builds the vertices and triangle indices of a grid over the screen whose positions can be
 * stretched radially by a coefficient, and chooses the size of the render pass. Vertices and
 * indices are built separately but clamp their sides alike, so the same columns and rows give
 * matching arrays. A coefficient of 1 means no distortion in both the grid and the pass size.
 */
#include "foundation/voxels/octreedriver/screengrid.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace ScreenGrid {

// Clamps in place; false tells the caller that the side was changed.
bool ClampSide(int& side) {
    const int clamped = std::clamp(side, k_minSide, k_maxSide);
    const bool unchanged = clamped == side;
    side = clamped;
    return unchanged;
}

// NaN, infinity, zero and negative values all become 1, the undistorted grid.
float SanitiseCoefficient(float k) { return std::isfinite(k) && k > 0.0f ? k : 1.0f; }

std::vector<Vertex> BuildVertices(int columns, int rows, float k) {
    ClampSide(columns);
    ClampSide(rows);
    k = SanitiseCoefficient(k);
    const float du = 1.0f / static_cast<float>(columns - 1);
    const float dv = 1.0f / static_cast<float>(rows - 1);
    const bool plain = k == 1.0f;
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const float u = 2.0f * static_cast<float>(j) * du - 1.0f;
            const float v = 2.0f * static_cast<float>(i) * dv - 1.0f;
            // The distance from the centre drives the stretch. With k = 2 the scale s is 2 at the
            // centre, 1 at r = 1 and about 0.83 in a corner, where r is 1.414.
            const float r = std::sqrt(u * u + v * v);
            // Coefficients well below 1 would let the denominator reach zero in the corners.
            const float denominator = std::max((1.0f - r) * (1.0f / k) + r, 1e-3f);
            const float s = 1.0f / denominator;
            Vertex vertex{u * s, v * s, u, v};
            // Undistorted borders are set to exactly -1 and 1, free of rounding; distorted ones
            // move outwards by one undistorted grid step. The second coordinate pair keeps the
            // unshifted u and v.
            if (j == 0) vertex.x = plain ? -1.0f : vertex.x - 2.0f * du;
            if (j == columns - 1) vertex.x = plain ? 1.0f : vertex.x + 2.0f * du;
            if (i == 0) vertex.y = plain ? -1.0f : vertex.y - 2.0f * dv;
            if (i == rows - 1) vertex.y = plain ? 1.0f : vertex.y + 2.0f * dv;
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

std::vector<uint16_t> BuildIndices(int columns, int rows) {
    ClampSide(columns);
    ClampSide(rows);
    std::vector<uint16_t> indices;
    indices.reserve(6u * static_cast<size_t>(columns - 1) * static_cast<size_t>(rows - 1));
    for (int i = 0; i + 1 < rows; ++i) {
        for (int j = 0; j + 1 < columns; ++j) {
            const int n = i * columns + j;
            // Two triangles per cell sharing a diagonal: with 3 columns, cell 0 gives 0, 1, 3 and
            // 1, 4, 3. Indices are 16 bits wide, so columns times rows must not exceed 65536.
            for (const int index : {n, n + 1, n + columns, n + 1, n + columns + 1, n + columns})
                indices.push_back(static_cast<uint16_t>(index));
        }
    }
    return indices;
}

glm::ivec2 PassSize(bool foveated, float k, const glm::ivec2& targetSize, const glm::ivec2& sizeOverride,
                    const glm::ivec2& viewportSize) {
    glm::ivec2 size = viewportSize;
    if (foveated && k != 1.0f) {
        size = targetSize;
    } else if (sizeOverride.x != 0 || sizeOverride.y != 0) {
        // A zero on one axis means the viewport's size there: an override of (800, 0) in a 1920 x
        // 1080 viewport gives 800 x 1080.
        size = glm::ivec2(sizeOverride.x != 0 ? sizeOverride.x : viewportSize.x,
                          sizeOverride.y != 0 ? sizeOverride.y : viewportSize.y);
    }
    return glm::max(size, glm::ivec2(1));
}

}  // namespace ScreenGrid
