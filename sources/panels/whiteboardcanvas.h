#pragma once
// Where whiteboard strokes are painted: the tablet's texture through a compute pass, or a
// plain RGBA8 image (tests, the benchmark's and the pictures' reference). Both paint every
// pixel whose centre lies within the stroke's radius of the segment between its two points.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "panels/whiteboardsection.h"

class WhiteboardCanvas {
public:
    virtual ~WhiteboardCanvas() = default;
    virtual glm::ivec2 GetSize() const = 0;
    virtual void Paint(const Whiteboard::Stroke& stroke) = 0;
    // Every pixel zero.
    virtual void Clear() = 0;
    // The pixels, RGBA8 rows top first, into `out` (its capacity reused).
    virtual void ReadPixels(std::vector<uint8_t>& out) = 0;
};

class CpuWhiteboardCanvas : public WhiteboardCanvas {
public:
    explicit CpuWhiteboardCanvas(const glm::ivec2& size);
    glm::ivec2 GetSize() const override { return m_size; }
    void Paint(const Whiteboard::Stroke& stroke) override;
    void Clear() override;
    void ReadPixels(std::vector<uint8_t>& out) override { out.assign(m_pixels.begin(), m_pixels.end()); }
    // Rows top to bottom, 4 bytes a pixel.
    const std::vector<uint8_t>& GetPixels() const { return m_pixels; }
    const uint8_t* Pixel(int x, int y) const { return m_pixels.data() + (static_cast<size_t>(y) * m_size.x + x) * 4; }

private:
    glm::ivec2 m_size;
    std::vector<uint8_t> m_pixels;
};

namespace Whiteboard {
// Whether pixel p is painted by the segment a-b of the radius (the pen both canvases use).
bool Covers(const glm::vec2& a, const glm::vec2& b, float radius, const glm::vec2& p);
// The pixels a stroke can touch, clipped to the board: [min, max) per axis; empty when max <= min.
void Bounds(const Stroke& stroke, const glm::ivec2& board, glm::ivec2& min, glm::ivec2& max);
}  // namespace Whiteboard
