#pragma once
// A project's textured planar slices for one frame: each slice is one triangle naming three
// corners of a parallelogram, drawn with the texture that was current when it was ended.
// Frame thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class RenderSchemes;
class OctreeDriver;

namespace KZ {
class Camera;
class Shader;
class Texture;
}  // namespace KZ

class DataSliceRenderer {
public:
#pragma pack(push, 1)
    struct SliceVertex {
        glm::vec3 position;
        float size;
        uint8_t colour[4];
    };
#pragma pack(pop)
    static_assert(sizeof(SliceVertex) == 20, "slice vertices are streamed with a stride of 20 bytes");
    struct SliceEntry {
        int32_t vertex = 0;
        std::shared_ptr<KZ::Texture> texture;
    };

    DataSliceRenderer() = default;
    void Init();
    void AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour);
    void SetSliceTexture(std::shared_ptr<KZ::Texture> texture) { m_sliceTexture = std::move(texture); }
    void EndSlices();
    void Reset();
    // The project's render schemes and driver set the render-dependent uniforms; either may
    // be null (the uniforms keep their defaults then).
    void Render(KZ::Camera* camera, const glm::mat4& world, RenderSchemes* schemes, OctreeDriver* driver);

    const std::vector<SliceVertex>& GetVertices() const { return m_vertices; }
    const std::vector<SliceEntry>& GetSlices() const { return m_slices; }
    int32_t GetProcessedVertexCount() const { return m_processedVertexCount; }

private:
    std::vector<SliceVertex> m_vertices;
    std::vector<SliceEntry> m_slices;
    std::shared_ptr<KZ::Texture> m_sliceTexture;
    int32_t m_processedVertexCount = 0;
    KZ::Shader* m_shader = nullptr;
};
