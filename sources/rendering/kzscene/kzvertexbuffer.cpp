/*
 * Owns the GL buffers of one drawable, checks data before uploading it, and issues the indexed
 * draws. Create comes first, then Upload; CreateTextureBuffers is needed as well before
 * per-instance colours or matrices are accepted. The counts, stride and index type recorded by the
 * uploads steer the later draws and read-backs, which do nothing while there is no data. Draws use
 * whatever buffers are bound, so Bind and the attribute setup are the caller's part.
 */
#include "rendering/kzscene/kzvertexbuffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <limits>

#include "kzframework/kzassert.h"
#include "kzframework/kzstatistics.h"

namespace KZ {

namespace {

// Compares as unsigned 64-bit, so a 32-bit index such as 4294967295 stays large instead of turning
// negative. The vertex count must already be known not to be negative, or the cast would make it
// huge and let every index through.
template <typename Index>
bool IndicesInRange(const Index* indices, int indexCount, int vertexCount) {
    for (int i = 0; i < indexCount; ++i) {
        if (static_cast<uint64_t>(indices[i]) >= static_cast<uint64_t>(vertexCount)) {
            QVWARN("Index %llu at %d is not below the vertex count %d: upload refused",
                   static_cast<unsigned long long>(indices[i]), i, vertexCount);
            return false;
        }
    }
    return true;
}

}  // namespace

void VertexBuffer::Create() {
    Release();
    // New buffers hold nothing: counts of what the old ones held would draw from empty ones.
    m_vertexCount = -1;
    m_indexCount = -1;
    m_vertexBuffer = CreateGLBuffer();
    m_indexBuffer = CreateGLBuffer();
    m_colorBuffer = CreateGLBuffer();
    m_matrixBuffer = CreateGLBuffer();
}

// Has to follow Create, whose Release would delete these textures again.
void VertexBuffer::CreateTextureBuffers() {
    m_colorTexture = CreateGLTexture();
    m_matrixTexture = CreateGLTexture();
}

void VertexBuffer::Release() {
    m_vertexBuffer.Reset();
    m_indexBuffer.Reset();
    m_colorBuffer.Reset();
    m_matrixBuffer.Reset();
    // A buffer texture without its buffer is of no use: it goes with it.
    m_colorTexture.Reset();
    m_matrixTexture.Reset();
}

// Gives 0 while no index type is set, which the draws and ReadIndices take as nothing to do.
int VertexBuffer::IndexSize() const {
    return m_indexType == k_unsignedShort ? 2 : (m_indexType == k_unsignedInt ? 4 : 0);
}

bool VertexBuffer::Upload(const void* vertices, int vertexCount, int stride, const void* indices, int indexCount,
                          int indexSize) {
    // An index size other than 2 or 4 keeps the type already set. On a new object that is -1,
    // which is accepted only with no indices, so vertices alone can be uploaded.
    const int32_t indexType =
        indexSize == 2 ? k_unsignedShort : (indexSize == 4 ? k_unsignedInt : m_indexType);
    // Multiplied in 64 bits: 100,000,000 vertices of 32 bytes make 3,200,000,000 bytes, more than
    // an int holds.
    const int64_t vertexBytes = static_cast<int64_t>(vertexCount) * stride;
    const int bytesPerIndex = indexType == k_unsignedShort ? 2 : (indexType == k_unsignedInt ? 4 : 0);
    if (vertexCount < 0 || stride < 0 || indexCount < 0 || vertexBytes > std::numeric_limits<GLsizeiptr>::max() / 2) {
        QVWARN("Vertex upload refused: %d vertices of %d bytes, %d indices", vertexCount, stride, indexCount);
        return false;
    }
    if (indexCount > 0 && bytesPerIndex == 0) {
        QVWARN("Vertex upload refused: index size %d is neither 2 nor 4", indexSize);
        return false;
    }
    if ((vertexBytes > 0 && !vertices) || (indexCount > 0 && !indices)) {
        QVWARN("Vertex upload refused: no data for %d vertices and %d indices", vertexCount, indexCount);
        return false;
    }
    if (indexCount > 0) {
        const bool inRange = bytesPerIndex == 2
                                 ? IndicesInRange(static_cast<const uint16_t*>(indices), indexCount, vertexCount)
                                 : IndicesInRange(static_cast<const uint32_t*>(indices), indexCount, vertexCount);
        if (!inRange) return false;
    }
    // No member or buffer has changed up to here, so a refused upload leaves the earlier data and
    // its counts matching and still drawable.
    m_indexType = indexType;
    m_stride = stride;
    m_vertexCount = vertexCount;
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_indexCount = indexCount;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * bytesPerIndex, indices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

// Must come before the attribute pointers are set, because glVertexAttribPointer records the array
// buffer bound at that moment.
void VertexBuffer::Bind() {
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer.Get());
}

void VertexBuffer::Unbind() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VertexBuffer::BindColorBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, m_colorBuffer.Get()); }
void VertexBuffer::BindMatrixBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, m_matrixBuffer.Get()); }
void VertexBuffer::UnbindTextureBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, 0); }

// Fills one per-instance buffer and views it through its buffer texture on `unit`.
void VertexBuffer::UploadInstanceData(int unit, uint32_t texture, uint32_t buffer, const float* data, int count,
                                      int bytesPerInstance) {
    // On return this unit is still the active one and the texture stays bound to it for the draw;
    // only the buffer binding is undone. A later glBindTexture therefore acts on this unit unless
    // another is chosen first.
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(count) * bytesPerInstance, data, GL_DYNAMIC_DRAW);
    // A texel is four floats, so a colour takes one texel and a matrix four: the matrix of
    // instance 3 starts at texel 12.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

void VertexBuffer::UploadColors(const float* colours, int count) {
    if (count < 0 || (count > 0 && !colours) || !m_colorTexture || !m_colorBuffer) return;
    UploadInstanceData(0, m_colorTexture.Get(), m_colorBuffer.Get(), colours, count, 16);
}

void VertexBuffer::UploadMatrices(const float* matrices, int count) {
    if (count < 0 || (count > 0 && !matrices) || !m_matrixTexture || !m_matrixBuffer) return;
    // The matrices decide how many instances DrawInstanced draws; UploadColors leaves that count
    // alone, so both need data for the same number.
    m_instanceCount = count;
    UploadInstanceData(1, m_matrixTexture.Get(), m_matrixBuffer.Get(), matrices, count, 64);
}

void VertexBuffer::Draw() {
    // After Create the index count is -1, so a draw before the next successful Upload is skipped.
    if (m_indexCount <= 0 || IndexSize() == 0) return;
    glDrawElements(GL_TRIANGLES, m_indexCount, static_cast<GLenum>(m_indexType), nullptr);
    Statistics::GetInstance().AddDrawCall();
    Statistics::GetInstance().AddTriangles(m_indexCount / 3);
}

void VertexBuffer::DrawInstanced() {
    if (m_indexCount <= 0 || IndexSize() == 0 || m_instanceCount <= 0) return;
    glDrawElementsInstanced(GL_TRIANGLES, m_indexCount, static_cast<GLenum>(m_indexType), nullptr, m_instanceCount);
    Statistics::GetInstance().AddDrawCall();
    // 2,000,000 triangles in 2,000 instances make 4,000,000,000, which is cut to 2147483647 below
    // rather than overflowing the int.
    const int64_t triangles = static_cast<int64_t>(m_indexCount / 3) * m_instanceCount;
    Statistics::GetInstance().AddTriangles(static_cast<int>(std::min<int64_t>(triangles, std::numeric_limits<int>::max())));
}

void VertexBuffer::ReadIndices(void* destination, int count) {
    const int size = IndexSize();
    // The destination needs room for count indices of the uploaded width, 2 or 4 bytes each.
    count = std::min(count, m_indexCount);
    if (!destination || count <= 0 || size == 0) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer.Get());
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count) * size, destination);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VertexBuffer::ReadVertices(void* destination, int vertexCount, int floatsPerVertex) {
    if (!destination || vertexCount <= 0 || floatsPerVertex <= 0 || m_vertexCount <= 0) return;
    // Takes the smaller of what is asked for and what is held: 10 vertices of 5 floats are 200
    // bytes, but with 4 vertices of stride 20 uploaded only 80 are read. Bytes are copied as
    // stored, so vertices line up in the destination only if floatsPerVertex * 4 equals the
    // stride.
    const int64_t bytes = std::min<int64_t>(static_cast<int64_t>(vertexCount) * floatsPerVertex * 4,
                                            static_cast<int64_t>(m_vertexCount) * m_stride);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.Get());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), destination);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace KZ
