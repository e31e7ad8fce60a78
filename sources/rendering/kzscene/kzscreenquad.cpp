/*
 * Builds a two-triangle quad over clip space and draws it with the shader it is given. Init has to
 * run before Draw, as it creates and fills the buffers; Draw then points the shader's position and
 * texture coordinate inputs at them and switches those inputs off again afterwards.
 */
#include "rendering/kzscene/kzscreenquad.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "rendering/kzshader/kzshader.h"

namespace KZ {

ScreenQuad::ScreenQuad() = default;
ScreenQuad::~ScreenQuad() = default;

std::unique_ptr<uint16_t[]> ScreenQuad::CreateIndices(int& count) {
    // Both triangles run counter-clockwise, GL's default front face, so back-face culling keeps
    // them.
    count = 6;
    return std::unique_ptr<uint16_t[]>(new uint16_t[6]{0, 2, 1, 0, 3, 2});
}

std::unique_ptr<float[]> ScreenQuad::CreateVertices(const glm::vec2& origin, const glm::vec2& size, int& count) {
    count = 4;
    // Origin (0, 0) and size (0.5, 1) give the lower left corner (0, 1) and the upper right corner
    // (0.5, 0).
    const float s0 = origin.x, t0 = origin.y, s1 = origin.x + size.x, t1 = origin.y + size.y;
    return std::unique_ptr<float[]>(new float[16]{
        -1.0f, -1.0f, s0, t1,  //
        -1.0f, 1.0f, s0, t0,   //
        1.0f, 1.0f, s1, t0,    //
        1.0f, -1.0f, s1, t1,   //
    });
}

void ScreenQuad::Init(const glm::vec2& origin, const glm::vec2& size) {
    // A transform set by the caller is overwritten here, so it has to be set after Init.
    m_textureTransform = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    int vertexCount = 0, indexCount = 0;
    const std::unique_ptr<float[]> vertices = CreateVertices(origin, size, vertexCount);
    const std::unique_ptr<uint16_t[]> indices = CreateIndices(indexCount);
    m_vertexBuffer.Create();
    m_vertexBuffer.Upload(vertices.get(), vertexCount, 16, indices.get(), indexCount, 2);
}

void ScreenQuad::Draw(Shader& shader) {
    const int transform = shader.GetSlot(Shader::U_TEXTURE_TRANSFORM).location;
    if (transform != -1) glUniform4fv(transform, 1, glm::value_ptr(m_textureTransform));
    m_vertexBuffer.Bind();
    const int stride = m_vertexBuffer.GetStride();
    const int position = shader.GetSlot(Shader::A_POS).location;
    const int uv = shader.GetSlot(Shader::A_UV).location;
    // Location -1 means the program has no such input; cast to GLuint it would be an invalid
    // index.
    if (position != -1) {
        glEnableVertexAttribArray(static_cast<GLuint>(position));
        glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    }
    if (uv != -1) {
        glEnableVertexAttribArray(static_cast<GLuint>(uv));
        // The texture coordinates follow two position floats, hence byte 8 of each 16-byte vertex.
        glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<intptr_t>(8)));
    }
    m_vertexBuffer.Draw();
    if (uv != -1) glDisableVertexAttribArray(static_cast<GLuint>(uv));
    if (position != -1) glDisableVertexAttribArray(static_cast<GLuint>(position));
    m_vertexBuffer.Unbind();
}

}  // namespace KZ
