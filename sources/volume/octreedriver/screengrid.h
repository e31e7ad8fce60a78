#pragma once
// The screen-covering grid through which the volume is ray-cast and composited, and the
// size of the off-screen pass. Plain functions without OpenGL, so they can be checked alone.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace ScreenGrid {

// Four floats, 16 bytes: the clip-space position (moved outward from the centre when the
// grid is distorted), then the undistorted grid coordinate in [-1, 1].
struct Vertex {
    float x;
    float y;
    float u;
    float v;
};
static_assert(sizeof(Vertex) == 16, "the grid shaders read a 16-byte stride");

// Indices are 16-bit, so a grid may hold at most 65536 vertices; a side needs 2 vertices.
constexpr int k_minSide = 2;
constexpr int k_maxSide = 256;

// Clamps a requested side length into [k_minSide, k_maxSide]; false when it had to change.
bool ClampSide(int& side);

// A usable distortion coefficient: non-finite or non-positive values become 1.
float SanitiseCoefficient(float k);

// columns x rows vertices, row by row. With k > 1 the centre is magnified k times and the
// unit circle stays where it is; the border is pushed outward so the mesh covers the
// screen. Sides are clamped as ClampSide does.
std::vector<Vertex> BuildVertices(int columns, int rows, float k);

// Two triangles per cell: 6 * (columns - 1) * (rows - 1) indices.
std::vector<uint16_t> BuildIndices(int columns, int rows);

// The size of the off-screen pass: the fixed target size while foveated with a real
// distortion, else the override, else the viewport. A zero component of the override
// takes the viewport's, and the result is at least 1 x 1.
glm::ivec2 PassSize(bool foveated, float k, const glm::ivec2& targetSize, const glm::ivec2& sizeOverride,
                    const glm::ivec2& viewportSize);

// Triangles, three vertices each and undistorted (position and grid coordinate equal),
// covering the convex hull of the points (normalised device coordinates) with every edge
// pushed at least `margin` outward (per axis): a pass drawn through them reaches every pixel
// the points' hull can cover and, unlike the hull's bounding rectangle, not the corners
// outside it. Empty when the points span no area or a corner is too sharp to push out.
std::vector<Vertex> CoveringHull(const std::vector<glm::vec2>& points, const glm::vec2& margin);

}  // namespace ScreenGrid
