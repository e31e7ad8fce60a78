#pragma once
// The whiteboard as a texture painted by the compute pass "Whiteboard.cs". A stroke's pass
// covers only the pixels the stroke can touch, so painting costs the stroke's size, not the
// board's. Needs the OpenGL context (4.3 compute).
#include <memory>

#include "panels/whiteboardcanvas.h"

namespace KZ {
class Shader;
class Texture;
}  // namespace KZ

class GlWhiteboardCanvas : public WhiteboardCanvas {
public:
    explicit GlWhiteboardCanvas(const glm::ivec2& size);
    // The texture and the pass exist.
    bool IsReady() const;
    glm::ivec2 GetSize() const override { return m_size; }
    void Paint(const Whiteboard::Stroke& stroke) override;
    void Clear() override;
    void ReadPixels(std::vector<uint8_t>& out) override;
    const std::shared_ptr<KZ::Texture>& GetTexture() const { return m_texture; }

private:
    void Dispatch(const glm::ivec2& origin, const glm::ivec2& extent);

    glm::ivec2 m_size;
    std::shared_ptr<KZ::Texture> m_texture;
    KZ::Shader* m_shader = nullptr;
};
