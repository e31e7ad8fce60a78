#pragma once
// Drawable geometry of the scene graph: raw interleaved vertices and indices as the model
// loader wrote them, kept until upload, the attribute offsets inside one vertex, and a
// vertex buffer. Always drawn instanced; one object is an instance count of 1.
#include <cstdint>
#include <memory>
#include <vector>

#include "rendering/kzscene/kzvertexbuffer.h"

namespace KZ {

class RayPick;
class Shader;

class Mesh {
public:
    Mesh();
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Feeds the shader's attribute slots present in both, then one instanced draw.
    virtual void Draw(Shader& shader);
    virtual void Refresh() {}
    // The instance data belongs to the caller and must outlive the uploads.
    virtual void SetMatrixData(const float* matrices) { m_instanceMatrices = matrices; }
    virtual void SetColorData(const float* colours) { m_instanceColors = colours; }
    virtual void SetInstanceCount(int count) { m_instanceCount = count; }
    // Creates the buffers and uploads the raw arrays (freed afterwards when `freeRaw`).
    // Indices that are not below the vertex count are each logged and refuse the upload,
    // so the mesh draws nothing. Returns whether the geometry went up.
    virtual bool Upload(bool freeRaw, bool instancing);
    virtual void UploadMatrices();
    virtual void UploadColors();
    virtual RayPick* GetRayPick() { return m_rayPick.get(); }
    // 1 for meshes, 0 for the screen quad.
    virtual int IsMesh() const { return 1; }

    void SetRayPick(std::unique_ptr<RayPick> rayPick);
    // Unique for the process's lifetime, unlike the address.
    uint64_t GetId() const { return m_id; }
    VertexBuffer& GetVertexBuffer() { return m_vertexBuffer; }

    // Written by the model loader.
    std::vector<uint8_t> m_auxData;
    std::vector<uint32_t> m_rawIntIndices;
    std::vector<uint16_t> m_rawShortIndices;
    std::vector<uint8_t> m_rawVertices;
    int32_t m_verticesCount = 0;
    int32_t m_indicesCount = 0;
    int32_t m_instanceCount = 1;
    int32_t m_stride = 0;
    // Byte offsets inside one vertex; -1 = absent.
    int32_t m_posOffset = -1;
    int32_t m_normalOffset = -1;
    int32_t m_colorOffset = -1;
    int32_t m_uvOffset = -1;
    int32_t m_uv2Offset = -1;
    int32_t m_alphaOffset = -1;

protected:
    std::unique_ptr<RayPick> m_rayPick;
    VertexBuffer m_vertexBuffer;
    const float* m_instanceMatrices = nullptr;
    const float* m_instanceColors = nullptr;

private:
    uint64_t m_id = NextId();
    static uint64_t NextId();
};

}  // namespace KZ
