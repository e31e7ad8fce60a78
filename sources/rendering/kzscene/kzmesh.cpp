/*
 * Checks raw geometry on the CPU, hands it to the vertex buffer, and draws it with whichever
 * attributes the mesh and the shader share. Upload refuses counts or indices that reach outside
 * the raw arrays, since the GPU would otherwise fetch vertices that do not exist. Draw connects
 * the attributes, issues one instanced draw and then undoes its bindings.
 */
#include "rendering/kzscene/kzmesh.h"

#include <atomic>

#include <epoxy/gl.h>

#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzraypick.h"
#include "rendering/kzshader/kzshader.h"

namespace KZ {

namespace {

// Lines logged for bad indices before the rest are only counted.
constexpr int k_maxIndexLines = 32;

// An index is bad when it is not below the vertex count: with 4 vertices, 3 passes and 4 fails.
// The caller must have checked that indexCount does not exceed the array, as Upload does.
template <typename Index>
int CountBadIndices(const std::vector<Index>& indices, int indexCount, int vertexCount, int logType) {
    int bad = 0;
    for (int i = 0; i < indexCount; ++i) {
        if (static_cast<uint64_t>(indices[static_cast<size_t>(i)]) < static_cast<uint64_t>(vertexCount)) continue;
        // With 40 bad indices, 32 are logged one by one and a last line reports 8 more; the full
        // 40 is returned.
        if (++bad <= k_maxIndexLines) {
            Print(logType, "m_rawIntIndices[i] < 0 || m_rawIntIndices[i] >= m_verticesCount");
            PrintFunc("File:%s\nline:%d\n", "kzframework/kzscene/kzmesh", __LINE__);
        }
    }
    if (bad > k_maxIndexLines) Print(logType, "%d more indices past the vertex count", bad - k_maxIndexLines);
    return bad;
}

// Pairs a shader slot with a pointer to the Mesh member that holds its offset, so Draw can handle
// every attribute in one loop.
struct Attribute {
    int slot;
    int32_t Mesh::*offset;
    int components;
    GLenum type;
};

// Position, normal, colour, first and second texture coordinate, alpha.
constexpr Attribute k_attributes[] = {
    {Shader::A_POS, &Mesh::m_posOffset, 3, GL_FLOAT},     {Shader::A_NORMAL, &Mesh::m_normalOffset, 3, GL_BYTE},
    {Shader::A_COLOR, &Mesh::m_colorOffset, 3, GL_FLOAT}, {Shader::A_UV, &Mesh::m_uvOffset, 2, GL_FLOAT},
    {Shader::A_UV2, &Mesh::m_uv2Offset, 2, GL_FLOAT},     {Shader::A_ALPHA, &Mesh::m_alphaOffset, 1, GL_FLOAT},
};

}  // namespace

uint64_t Mesh::NextId() {
    // Ids start at 1 and are not reused when a mesh dies. Relaxed ordering is enough, because only
    // the uniqueness of the number matters.
    static std::atomic<uint64_t> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

Mesh::Mesh() = default;

Mesh::~Mesh() = default;  // the vertex buffer releases its GL objects itself

// Takes ownership; a previously set picker is destroyed.
void Mesh::SetRayPick(std::unique_ptr<RayPick> rayPick) { m_rayPick = std::move(rayPick); }

bool Mesh::Upload(bool freeRaw, bool) {
    m_vertexBuffer.Create();
    m_vertexBuffer.CreateTextureBuffers();
    bool uploaded = false;
    // Multiplied in 64 bits, because 70 million vertices of 40 bytes make 2.8 billion, more than
    // an int32_t holds.
    const int64_t vertexBytes = static_cast<int64_t>(m_verticesCount) * m_stride;
    const bool vertexOk = m_verticesCount >= 0 && m_stride >= 0 && vertexBytes <= static_cast<int64_t>(m_rawVertices.size());
    // The 32-bit indices win when both arrays are filled.
    const bool useInt = !m_rawIntIndices.empty();
    const size_t available = useInt ? m_rawIntIndices.size() : m_rawShortIndices.size();
    const bool indexOk = m_indicesCount >= 0 && static_cast<size_t>(m_indicesCount) <= available;
    // Without any indices there is no warning: both branches below are passed over and the result
    // is false.
    if (available > 0 && (!vertexOk || !indexOk)) {
        QVWARN("Mesh upload refused: %d vertices of %d bytes and %d indices exceed the raw arrays (%zu bytes, %zu "
               "indices)",
               m_verticesCount, m_stride, m_indicesCount, m_rawVertices.size(), available);
    } else if (useInt) {
        if (CountBadIndices(m_rawIntIndices, m_indicesCount, m_verticesCount, LogWarning) == 0)
            uploaded = m_vertexBuffer.Upload(m_rawVertices.data(), m_verticesCount, m_stride, m_rawIntIndices.data(),
                                             m_indicesCount, 4);
    } else if (!m_rawShortIndices.empty()) {
        if (CountBadIndices(m_rawShortIndices, m_indicesCount, m_verticesCount, LogError) == 0)
            uploaded = m_vertexBuffer.Upload(m_rawVertices.data(), m_verticesCount, m_stride,
                                             m_rawShortIndices.data(), m_indicesCount, 2);
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do. This also
    // happens after a refusal, so the arrays must be filled again before another try.
    if (freeRaw) {
        std::vector<uint32_t>().swap(m_rawIntIndices);
        std::vector<uint16_t>().swap(m_rawShortIndices);
        std::vector<uint8_t>().swap(m_rawVertices);
    }
    m_vertexBuffer.Unbind();
    return uploaded;
}

// Both instance uploads read the data pointer and m_instanceCount at the time of the call, so set
// those first.
void Mesh::UploadMatrices() { m_vertexBuffer.UploadMatrices(m_instanceMatrices, m_instanceCount); }
void Mesh::UploadColors() { m_vertexBuffer.UploadColors(m_instanceColors, m_instanceCount); }

void Mesh::Draw(Shader& shader) {
    m_vertexBuffer.Bind();
    bool enabled[std::size(k_attributes)] = {};
    for (size_t i = 0; i < std::size(k_attributes); ++i) {
        const Attribute& attribute = k_attributes[i];
        const int location = shader.GetSlot(attribute.slot).location;
        const int32_t offset = this->*attribute.offset;
        // An attribute missing on either side stays disabled, and the shader then reads that
        // input's constant current value.
        if (location == -1 || offset == -1) continue;
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        // With a vertex buffer bound, the pointer argument is a byte offset into it. Nothing is
        // normalised, so byte normals arrive as floats from -128 to 127.
        glVertexAttribPointer(static_cast<GLuint>(location), attribute.components, attribute.type, GL_FALSE, m_stride,
                              reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
        // Divisor 0 advances the attribute per vertex, not per instance.
        glVertexAttribDivisor(static_cast<GLuint>(location), 0);
        enabled[i] = true;
    }
    m_vertexBuffer.BindColorBuffer();
    m_vertexBuffer.BindMatrixBuffer();
    m_vertexBuffer.SetInstanceCount(m_instanceCount);
    m_vertexBuffer.DrawInstanced();
    m_vertexBuffer.Unbind();
    m_vertexBuffer.UnbindTextureBuffer();
    m_vertexBuffer.UnbindTextureBuffer();
    // Only arrays enabled above are disabled. The decrement sits in the condition so that the
    // unsigned index runs from 5 down to 0 and stops without wrapping.
    for (size_t i = std::size(k_attributes); i-- > 0;)
        if (enabled[i]) glDisableVertexAttribArray(static_cast<GLuint>(shader.GetSlot(k_attributes[i].slot).location));
}

}  // namespace KZ
