#pragma once
// The glyph quads of the texts queued since the last draw, in client memory.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "rendering/kztextengine/kzglyphinfo.h"

namespace KZ {

#pragma pack(push, 1)
struct GlyphVertex {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
};
#pragma pack(pop)
static_assert(sizeof(GlyphVertex) == 20, "glyph vertices are 20 bytes, tightly packed");

class GlyphBatch {
public:
    static constexpr int k_maxQuads = 2048;
    static constexpr int k_maxVertices = 4 * k_maxQuads;

    // Alignment bits of AddText.
    static constexpr int k_alignRight = 0x10;
    static constexpr int k_alignHCenter = 0x20;
    static constexpr int k_alignBottom = 0x01;
    static constexpr int k_alignVCenter = 0x04;

    GlyphBatch();

    void SetProjectionSize(int32_t width, int32_t height);
    void SetAtlasSize(int32_t width, int32_t height);

    // Appends one quad per drawable element, the pen starting at the truncated pixel
    // position on the first baseline. When the batch is full, `flush` is called to draw
    // and empty it, and the text goes on in the emptied batch.
    void AddText(const std::vector<GlyphInfo>& elements, float pixelX, float pixelY, int flags,
                 const std::function<void()>& flush);

    const GlyphVertex* GetVertices() const { return m_vertices.data(); }
    const uint16_t* GetIndices() const { return m_indices.data(); }
    uint16_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetIndexCount() const { return m_indexCount; }
    void Clear() {
        m_vertexCount = 0;
        m_indexCount = 0;
    }

private:
    std::array<GlyphVertex, k_maxVertices> m_vertices;
    uint16_t m_vertexCount = 0;
    std::array<uint16_t, 6 * k_maxQuads> m_indices;
    uint32_t m_indexCount = 0;
    float m_pixelToClip[2] = {0.0f, 0.0f};
    float m_texelScale[2] = {1.0f / 1024.0f, 1.0f / 1024.0f};
    int32_t m_projection[2] = {0, 0};
    int32_t m_atlasSize[2] = {1024, 1024};
};

}  // namespace KZ
