/*
 * Keeps a mesh and its per-instance colours and matrices in four GL buffers, the last two read by
 * shaders through buffer textures. Create comes first, then CreateTextureBuffers, because Create
 * releases the textures as well. Upload checks and stores the mesh, and UploadMatrices also sets
 * the instance count that DrawInstanced uses. The draw methods rely on Bind having been called,
 * since they take their indices from the bound element buffer. These calls need a current GL
 * context; Release does nothing without one.
 */
#include "kzframework/kzscene/kzvertexbuffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <limits>

#include "kzframework/kzassert.h"
#include "kzframework/kzstatistics.h"
#include "kzframework/kztexture/kzglcontext.h"

namespace KZ {

namespace {

template <typename Index>
bool IndicesInRange(const Index* indices, int indexCount, int vertexCount) {
    // The last valid index is vertexCount - 1: with 4 vertices, 3 passes and 4 is refused. An
    // index beyond that would make the GPU fetch outside the vertex buffer. The count must not be
    // negative here, as the cast would turn it into a huge limit; Upload checks that first.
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

VertexBuffer::~VertexBuffer() {
    if (HasCurrentGLContext()) Release();
}

void VertexBuffer::Create() {
    // Calling Create again would otherwise lose the names of the buffers already held.
    Release();
    GLuint buffers[4] = {};
    glGenBuffers(4, buffers);
    m_vertexBuffer = buffers[0];
    m_indexBuffer = buffers[1];
    m_colorBuffer = buffers[2];
    m_matrixBuffer = buffers[3];
}

void VertexBuffer::CreateTextureBuffers() {
    if (m_colorTexture != 0 || m_matrixTexture != 0) {
        // One of the two may be 0; glDeleteTextures ignores zero names.
        const GLuint textures[2] = {m_colorTexture, m_matrixTexture};
        glDeleteTextures(2, textures);
    }
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    m_colorTexture = textures[0];
    m_matrixTexture = textures[1];
}

void VertexBuffer::Release() {
    if (!HasCurrentGLContext()) return;
    // The four buffers are generated and deleted together, so the vertex buffer's name stands for
    // all of them.
    if (m_vertexBuffer != 0) {
        const GLuint buffers[4] = {m_vertexBuffer, m_indexBuffer, m_colorBuffer, m_matrixBuffer};
        glDeleteBuffers(4, buffers);
        m_vertexBuffer = m_indexBuffer = m_colorBuffer = m_matrixBuffer = 0;
    }
    // A buffer texture without its buffer is of no use: it goes with it.
    if (m_colorTexture != 0 || m_matrixTexture != 0) {
        const GLuint textures[2] = {m_colorTexture, m_matrixTexture};
        glDeleteTextures(2, textures);
        m_colorTexture = m_matrixTexture = 0;
    }
}

// Gives 0 for an unknown index type, which the draw methods and ReadIndices take as nothing to do.
int VertexBuffer::IndexSize() const {
    return m_indexType == k_unsignedShort ? 2 : (m_indexType == k_unsignedInt ? 4 : 0);
}

bool VertexBuffer::Upload(const void* vertices, int vertexCount, int stride, const void* indices, int indexCount,
                          int indexSize) {
    // An index size other than 2 or 4 keeps the type already held, so the indices are then read in
    // that width.
    const int32_t indexType =
        indexSize == 2 ? k_unsignedShort : (indexSize == 4 ? k_unsignedInt : m_indexType);
    // Computed in 64 bits, since 100,000,000 vertices of 32 bytes make 3,200,000,000 bytes, more
    // than an int holds.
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
    // Members and buffers change only from here on, after the checks, so a refused upload leaves
    // the previous mesh and its counts as they were.
    m_indexType = indexType;
    m_stride = stride;
    m_vertexCount = vertexCount;
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_indexCount = indexCount;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * bytesPerIndex, indices,
                 GL_STATIC_DRAW);
    // With a vertex array object bound, this binding belongs to that object, so its index buffer
    // is cleared too and Bind is needed before drawing.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

// Binds the two buffers only; the vertex attribute pointers are not set here.
void VertexBuffer::Bind() {
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
}

void VertexBuffer::Unbind() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VertexBuffer::BindColorBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, m_colorBuffer); }
void VertexBuffer::BindMatrixBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, m_matrixBuffer); }
void VertexBuffer::UnbindTextureBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, 0); }

// Fills one per-instance buffer and views it through its buffer texture on `unit`.
void VertexBuffer::UploadInstanceData(int unit, uint32_t texture, uint32_t buffer, const float* data, int count,
                                      int bytesPerInstance) {
    // The unit stays active and the texture stays bound to it after the call, ready for the
    // shader; code that binds other textures next has to select its own unit.
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(count) * bytesPerInstance, data, GL_DYNAMIC_DRAW);
    // A texel is four floats, 16 bytes. A colour takes one texel and a matrix four, so the matrix
    // of instance 5 fills texels 20 to 23.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

// Leaves the instance count alone; only the matrices decide how many instances are drawn.
void VertexBuffer::UploadColors(const float* colours, int count) {
    if (count < 0 || (count > 0 && !colours) || m_colorTexture == 0 || m_colorBuffer == 0) return;
    UploadInstanceData(0, m_colorTexture, m_colorBuffer, colours, count, 16);
}

void VertexBuffer::UploadMatrices(const float* matrices, int count) {
    if (count < 0 || (count > 0 && !matrices) || m_matrixTexture == 0 || m_matrixBuffer == 0) return;
    // A count of 0 is accepted and makes DrawInstanced draw nothing, while a rejected call keeps
    // the earlier count.
    m_instanceCount = count;
    UploadInstanceData(1, m_matrixTexture, m_matrixBuffer, matrices, count, 64);
}

void VertexBuffer::Draw() {
    if (m_indexCount <= 0 || IndexSize() == 0) return;
    // The null pointer is an offset of 0 into the bound element buffer, not client memory.
    glDrawElements(GL_TRIANGLES, m_indexCount, static_cast<GLenum>(m_indexType), nullptr);
    Statistics::GetInstance().AddDrawCall();
    Statistics::GetInstance().AddTriangles(m_indexCount / 3);
}

void VertexBuffer::DrawInstanced() {
    if (m_indexCount <= 0 || IndexSize() == 0 || m_instanceCount <= 0) return;
    glDrawElementsInstanced(GL_TRIANGLES, m_indexCount, static_cast<GLenum>(m_indexType), nullptr, m_instanceCount);
    Statistics::GetInstance().AddDrawCall();
    // Multiplied in 64 bits and capped for the statistics: 1,000,000 triangles in 5,000 instances
    // make 5,000,000,000, counted as 2,147,483,647.
    const int64_t triangles = static_cast<int64_t>(m_indexCount / 3) * m_instanceCount;
    Statistics::GetInstance().AddTriangles(static_cast<int>(std::min<int64_t>(triangles, std::numeric_limits<int>::max())));
}

// Copies at most the stored number of indices, in their stored width, so the destination needs 2
// or 4 bytes for each one.
void VertexBuffer::ReadIndices(void* destination, int count) {
    const int size = IndexSize();
    count = std::min(count, m_indexCount);
    if (!destination || count <= 0 || size == 0) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count) * size, destination);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VertexBuffer::ReadVertices(void* destination, int vertexCount, int floatsPerVertex) {
    if (!destination || vertexCount <= 0 || floatsPerVertex <= 0 || m_vertexCount <= 0) return;
    // Copies raw bytes from the start of the buffer, limited to what is stored: asking for 100
    // vertices of 8 floats wants 3200 bytes, but 50 stored vertices with a stride of 32 give 1600,
    // and the rest of the destination stays untouched. The data lines up per vertex only when
    // floatsPerVertex * 4 equals the stride.
    const int64_t bytes = std::min<int64_t>(static_cast<int64_t>(vertexCount) * floatsPerVertex * 4,
                                            static_cast<int64_t>(m_vertexCount) * m_stride);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), destination);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace KZ
