#pragma once
// The OpenGL buffers of one drawable: interleaved vertices, 16- or 32-bit indices, and two
// texture buffers with one colour (vec4) and one model matrix (four vec4 columns) per
// instance. The header carries no GL types.
#include <cstdint>

#include "rendering/kztexture/kzglhandle.h"

namespace KZ {

class VertexBuffer {
public:
    static constexpr int32_t k_unsignedShort = 5123;  // GL_UNSIGNED_SHORT
    static constexpr int32_t k_unsignedInt = 5125;    // GL_UNSIGNED_INT

    VertexBuffer() = default;
    // Fills `mesh` with a quad of position (x, y, 0) and texture coordinate, uploaded: the
    // corners (0, 0) to (1, 1) of the rectangle offset + c * size map to -1 .. 1 on each axis,
    // so offset (0, 0) and size (1, 1) span the whole clip square.
    // With `firstRowOnTop` the texture's first row is at the quad's top (+y), as picture files
    // store it; otherwise at its bottom, as render targets hold them.
    static void InitQuad(class Mesh& mesh, const float offset[2], const float size[2], bool firstRowOnTop = false);
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Release, then four new buffers (vertices, indices, colours, matrices).
    void Create();
    // The colour and matrix buffer textures; textures made before are deleted first.
    void CreateTextureBuffers();
    // Deletes the buffers and the textures over them; without a current context the names are
    // only dropped.
    void Release();

    // Fills the vertex and index buffers. Refused (false, logged, nothing uploaded) when a
    // count or size is negative or too large, an index size is not 2 or 4, or an index is
    // not below the vertex count: such indices would read past the vertices when drawn.
    bool Upload(const void* vertices, int vertexCount, int stride, const void* indices, int indexCount,
                int indexSize);

    void Bind();
    void Unbind();
    void BindColorBuffer();
    void BindMatrixBuffer();
    void UnbindTextureBuffer();

    // count x 16 bytes on texture unit 0 / count x 64 bytes on unit 1 (GL_RGBA32F views).
    void UploadColors(const float* colours, int count);
    void UploadMatrices(const float* matrices, int count);
    void SetInstanceCount(int count) { m_instanceCount = count; }

    // Indexed triangles; each counts one draw call and its triangles in KZ::Statistics.
    void Draw();
    void DrawInstanced();

    // Read back from the start of the buffers; counts are clamped to what was uploaded.
    void ReadIndices(void* destination, int count);
    void ReadVertices(void* destination, int vertexCount, int floatsPerVertex);

    int GetVertexCount() const { return m_vertexCount; }
    int GetIndexCount() const { return m_indexCount; }
    int GetInstanceCount() const { return m_instanceCount; }
    int GetStride() const { return m_stride; }
    int GetIndexType() const { return m_indexType; }
    uint32_t GetVertexBuffer() const { return m_vertexBuffer.Get(); }
    uint32_t GetIndexBuffer() const { return m_indexBuffer.Get(); }
    uint32_t GetColorBuffer() const { return m_colorBuffer.Get(); }
    uint32_t GetMatrixBuffer() const { return m_matrixBuffer.Get(); }
    uint32_t GetColorTexture() const { return m_colorTexture.Get(); }
    uint32_t GetMatrixTexture() const { return m_matrixTexture.Get(); }

private:
    int IndexSize() const;
    static void UploadInstanceData(int unit, uint32_t texture, uint32_t buffer, const float* data, int count,
                                   int bytesPerInstance);

    int32_t m_vertexCount = -1;
    int32_t m_indexCount = -1;
    int32_t m_instanceCount = 1;
    int32_t m_stride = -1;
    int32_t m_indexType = -1;
    GLBuffer m_vertexBuffer;
    GLBuffer m_indexBuffer;
    GLBuffer m_colorBuffer;
    GLBuffer m_matrixBuffer;
    GLTexture m_colorTexture;
    GLTexture m_matrixTexture;
};

}  // namespace KZ
