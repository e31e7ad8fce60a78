#pragma once
// A textured rectangle over the whole clip-space square, four vertices (x, y, u, v) and six
// 16-bit indices. It can stand wherever a mesh is drawn; its instance operations do nothing.
#include <memory>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzscene/kzmesh.h"

namespace KZ {

class ScreenQuad : public Mesh {
public:
    ScreenQuad();
    ~ScreenQuad() override;

    // Texture rectangle from `origin` of `size`; y = +1 (top) samples row origin.y. Builds
    // the buffers again, releasing the previous ones.
    void Init(const glm::vec2& origin, const glm::vec2& size);

    // The caller has made the program current and bound its textures.
    void Draw(Shader& shader) override;
    void SetMatrixData(const float*) override {}
    void SetColorData(const float*) override {}
    void SetInstanceCount(int) override {}
    bool Upload(bool, bool) override { return false; }
    void UploadMatrices() override {}
    void UploadColors() override {}
    RayPick* GetRayPick() override { return nullptr; }
    int IsMesh() const override { return 0; }

    virtual std::unique_ptr<uint16_t[]> CreateIndices(int& count);
    virtual std::unique_ptr<float[]> CreateVertices(const glm::vec2& origin, const glm::vec2& size, int& count);

    glm::vec4 m_textureTransform{0.0f};
    // For the owner's placement; the quad itself never reads it.
    glm::mat3 m_localTransform{1.0f};
};

}  // namespace KZ
