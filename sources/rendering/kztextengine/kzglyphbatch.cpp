/*
 * Turns laid-out glyph records into textured quads in clip and texture coordinates. The projection
 * and atlas sizes must be set before AddText, which uses the scales derived from them. AddText
 * walks the text twice, first to measure it for alignment and then to append four vertices per
 * visible glyph. Vertices pile up over several calls, and the caller's flush is asked to make room
 * when the batch is full.
 */
#include "rendering/kztextengine/kzglyphbatch.h"

#include <algorithm>
#include <cmath>

namespace KZ {

// The indices follow one fixed pattern, so they are written once and only the count changes later.
// Corners are stored top left, top right, bottom left, bottom right, so quad 1 uses 4, 5, 6 and 5,
// 7, 6. Being 16-bit, they can address at most 65536 vertices.
GlyphBatch::GlyphBatch() {
    for (int k = 0; k < k_maxQuads; ++k) {
        const auto base = static_cast<uint16_t>(4 * k);
        uint16_t* index = &m_indices[static_cast<size_t>(6 * k)];
        index[0] = base;
        index[1] = static_cast<uint16_t>(base + 1);
        index[2] = static_cast<uint16_t>(base + 2);
        index[3] = static_cast<uint16_t>(base + 1);
        index[4] = static_cast<uint16_t>(base + 3);
        index[5] = static_cast<uint16_t>(base + 2);
    }
}

void GlyphBatch::SetProjectionSize(int32_t width, int32_t height) {
    m_projection[0] = width;
    m_projection[1] = height;
    // Clip space is 2 units wide, so at width 800 a pixel is 0.0025. The height's scale is
    // negative because pixel y grows downwards and clip y upwards. A size of 0 gives scale 0
    // instead of a division by zero.
    m_pixelToClip[0] = width != 0 ? 2.0f / static_cast<float>(width) : 0.0f;
    m_pixelToClip[1] = height != 0 ? -2.0f / static_cast<float>(height) : 0.0f;
}

void GlyphBatch::SetAtlasSize(int32_t width, int32_t height) {
    m_atlasSize[0] = width;
    m_atlasSize[1] = height;
    m_texelScale[0] = width != 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    m_texelScale[1] = height != 0 ? 1.0f / static_cast<float>(height) : 0.0f;
}

void GlyphBatch::AddText(const std::vector<GlyphInfo>& elements, float pixelX, float pixelY, int flags,
                         const std::function<void()>& flush) {
    // Start and advances are cut to whole pixels, so each glyph's texels fall on whole pixels.
    const float startX = std::trunc(pixelX);
    const float startY = std::trunc(pixelY);

    // The alignment needs the whole text's width and height; they are found first so the
    // offsets can be applied as the quads are made, even when a full batch is drawn midway.
    float width = 0.0f;
    float broken = 0.0f;
    float extent = 0.0f;
    {
        float penX = startX;
        float lineHeight = 0.0f;
        for (const GlyphInfo& element : elements) {
            // The descender is normally negative, so 12 and -4 give an extent of 16.
            extent = std::max(extent, element.ascender - element.descender);
            lineHeight = std::max(lineHeight, element.lineHeight);
            if (element.code == 10) {
                penX = startX;
                broken += lineHeight;
                lineHeight = 0.0f;
            } else if (element.code == 9) {
                // A tab moves the pen to the next multiple of its advance, counted from pixel 0
                // and not from the start of the text. With advance 40, a pen at 50 goes to 80,
                // while one already at 80 stays. The second pass must use the same rule, or the
                // measured width would not match the quads.
                if (element.advance > 0.0f) penX = std::trunc(std::ceil(penX / element.advance) * element.advance);
            } else {
                penX += std::trunc(element.advance);
                // Updated only by ordinary glyphs, so a tab at the end of a line does not widen
                // the text.
                width = std::max(width, penX - startX);
            }
        }
    }
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    const float projectionW = static_cast<float>(m_projection[0]);
    const float projectionH = static_cast<float>(m_projection[1]);
    if (projectionW != 0.0f) {
        if (flags & k_alignRight) {
            // The width is in pixels and the offset in clip units: a text 100 wide in a projection
            // of 800 moves by -0.25, its full width. Centring uses half of that, -0.125. If both
            // flags are set, right wins.
            offsetX = -2.0f * width / projectionW;
        } else if (flags & k_alignHCenter) {
            offsetX = -width / projectionW;
        }
    }
    if (projectionH != 0.0f) {
        if (flags & k_alignBottom) {
            offsetY = (broken - extent) / projectionH;
        } else if (flags & k_alignVCenter) {
            offsetY = (broken - extent / 2.0f) / projectionH;
        }
    }

    float penX = startX;
    float penY = startY;
    float lineHeight = 0.0f;
    for (const GlyphInfo& element : elements) {
        // Taken before the line break is handled, so an empty line still gets the height of its
        // own break element.
        lineHeight = std::max(lineHeight, element.lineHeight);
        if (element.code == 10) {
            penX = startX;
            penY += std::trunc(lineHeight);
            lineHeight = 0.0f;
            continue;
        }
        if (element.code == 9) {
            if (element.advance > 0.0f) penX = std::trunc(std::ceil(penX / element.advance) * element.advance);
            continue;
        }
        if (element.width > 0 && element.rows > 0) {
            // The flush has to draw the batch and reset the counts. The check is repeated because
            // a callback that leaves the batch full would otherwise let the writes run past the
            // array.
            if (m_vertexCount + 4 > k_maxVertices) {
                if (flush) flush();
                // Without a way to draw, the rest of the text is dropped rather than overflowing.
                if (m_vertexCount + 4 > k_maxVertices) break;
            }
            // The pen is on the baseline, and `top` is the distance from there up to the bitmap's
            // first row, hence the subtraction. With the pen at 10, left 1 and width 8, the quad
            // spans x 11 to 19.
            const float x0 = penX + element.left;
            const float y0 = penY - element.top;
            const float x1 = x0 + element.width;
            const float y1 = y0 + element.rows;
            const float u0 = element.atlasX;
            const float v0 = element.atlasY;
            const float u1 = u0 + element.width;
            const float v1 = v0 + element.rows;
            const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
            for (const auto& corner : corners) {
                GlyphVertex& vertex = m_vertices[m_vertexCount++];
                vertex.x = corner[0] * m_pixelToClip[0] + offsetX;
                vertex.y = corner[1] * m_pixelToClip[1] + offsetY;
                vertex.u = corner[2] * m_texelScale[0];
                vertex.v = corner[3] * m_texelScale[1];
                vertex.r = element.colour[0];
                vertex.g = element.colour[1];
                vertex.b = element.colour[2];
                vertex.a = element.colour[3];
            }
            m_indexCount += 6;
        }
        // Glyphs without a box, such as spaces, skip the quad but still move the pen.
        penX += std::trunc(element.advance);
    }
}

}  // namespace KZ
