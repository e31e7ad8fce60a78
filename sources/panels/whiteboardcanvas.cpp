/*
 * Paints strokes into an RGBA8 image held in memory. Paint takes the rectangle a stroke can reach
 * from Bounds, tests each pixel in it with Covers and overwrites those that pass, alpha included,
 * without blending. Strokes painted later therefore hide earlier ones.
 */
#include "panels/whiteboardcanvas.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace Whiteboard {

bool Covers(const glm::vec2& a, const glm::vec2& b, float radius, const glm::vec2& p) {
    const glm::vec2 ab = b - a;
    const float length2 = glm::dot(ab, ab);
    // The nearest point of the segment, as a fraction clamped to its ends: for a=(0,0), b=(10,0),
    // p=(12,0) it is 1.2, cut to 1. A stroke without length takes 0 and paints a dot.
    const float t = length2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(p, a + t * ab) <= radius;
}

void Bounds(const Stroke& s, const glm::ivec2& board, glm::ivec2& min, glm::ivec2& max) {
    // A non-finite radius must not reach the cast, which is undefined for it.
    const int reach = static_cast<int>(std::ceil(std::isfinite(s.radius) ? std::max(s.radius, 0.0f) : 0.0f));
    min = glm::max(glm::min(glm::ivec2(s.startX, s.startY), glm::ivec2(s.endX, s.endY)) - reach, glm::ivec2(0));
    // The extra 1 makes max exclusive: x from 5 to 8 with radius 1.5 gives 3 to 11.
    max = glm::min(glm::max(glm::ivec2(s.startX, s.startY), glm::ivec2(s.endX, s.endY)) + reach + 1, board);
}

}  // namespace Whiteboard

CpuWhiteboardCanvas::CpuWhiteboardCanvas(const glm::ivec2& size)
    : m_size(glm::max(size, glm::ivec2(0))), m_pixels(static_cast<size_t>(m_size.x) * m_size.y * 4, 0) {}

void CpuWhiteboardCanvas::Paint(const Whiteboard::Stroke& s) {
    glm::ivec2 min, max;
    Whiteboard::Bounds(s, m_size, min, max);
    const glm::vec2 a(s.startX, s.startY), b(s.endX, s.endY);
    const uint8_t colour[4] = {static_cast<uint8_t>(s.red), static_cast<uint8_t>(s.green), static_cast<uint8_t>(s.blue),
                               static_cast<uint8_t>(s.alpha)};
    for (int y = min.y; y < max.y; ++y)
        for (int x = min.x; x < max.x; ++x)
            if (Whiteboard::Covers(a, b, s.radius, glm::vec2(x, y)))
                std::copy(colour, colour + 4, m_pixels.begin() + (static_cast<ptrdiff_t>(y) * m_size.x + x) * 4);
}

void CpuWhiteboardCanvas::Clear() { std::fill(m_pixels.begin(), m_pixels.end(), uint8_t(0)); }
