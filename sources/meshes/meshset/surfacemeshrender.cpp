// The GL side of a surface mesh: upload, draw with the attributes of its vertex layout and
// the 3-D material texture. Frame thread only.
#include <epoxy/gl.h>

#include <cstring>

#include "meshes/meshset/surfacemesh.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kztexture.h"

namespace {

// Texture unit Render binds the material texture to; CreateMaterialTexture sets the texture up on
// unit 0 instead.
constexpr int k_materialUnit = 10;

// Offsets are in bytes from the start of a vertex. Every layout begins with three position floats,
// then the normal bytes at offset 12, so only what follows varies. With 7 floats the stride is 28:
// colour starts at byte 16 and the texture coordinates fill bytes 20 to 27.
struct AttributeLayout {
    int normalComponents;
    int colorOffset;  // -1: not bound
    int uvOffset;     // -1: not bound
};

// By floats per vertex 4..7. Only the 6-float layout hands the material byte to the shader.
constexpr AttributeLayout k_layouts[4] = {{3, -1, -1}, {3, 16, -1}, {4, -1, 16}, {3, 16, 20}};

}  // namespace

// Makes no GL call: the image waits here until Upload turns it into a texture. A second call
// before that replaces the first image, and an empty image still counts as pending, which makes
// Upload switch texturing off.
void SurfaceMesh::SetPendingMaterial(MeshRecords::MaterialImage image) {
    m_pendingMaterial = std::move(image);
    m_hasPendingMaterial = true;
}

// The pending material is handled before the geometry check, so a mesh without vertices or indices
// still gets its texture although the result is false. The second parameter is ignored.
bool SurfaceMesh::Upload(bool release, bool) {
    if (m_hasPendingMaterial) {
        m_hasPendingMaterial = false;
        CreateMaterialTexture(m_pendingMaterial);
        // glTexImage3D has taken its own copy by now, so the pixels in memory can go.
        m_pendingMaterial = MeshRecords::MaterialImage();
    }
    if (m_vertices.empty() || m_indexCount <= 0) return false;
    m_vertexBuffer.Create();
    const bool wide = !m_indices32.empty();
    // Remembered because the index arrays may be released below, and DownloadGeometry must then
    // know which index width to read back.
    m_uploadedWide = wide;
    m_uploaded = m_vertexBuffer.Upload(m_vertices.data(), m_vertexCount, m_floatsPerVertex * 4,
                                       wide ? static_cast<const void*>(m_indices32.data()) : m_indices16.data(),
                                       m_indexCount, wide ? 4 : 2);
    m_vertexBuffer.Unbind();
    if (release) ReleaseGeometry();
    return m_uploaded;
}

// Refills the vertex and index arrays from the GL buffers, in the index width of the last upload.
// m_floatsPerVertex keeps the uploaded layout's value even when only four floats per vertex are
// kept.
bool SurfaceMesh::DownloadGeometry(bool fourFloatsOnly) {
    if (!m_uploaded || m_vertexCount < 0 || m_indexCount < 0) return false;
    const size_t f = size_t(m_floatsPerVertex);
    const size_t k = fourFloatsOnly ? 4 : f;
    std::vector<float> full(size_t(m_vertexCount) * f);
    if (!full.empty()) m_vertexBuffer.ReadVertices(full.data(), m_vertexCount, m_floatsPerVertex);
    // Packing in place works front to back because a vertex never moves to a higher position. From
    // 6 floats to 4, vertex 1 moves from floats 6-9 to 4-7; the ranges overlap, hence memmove.
    if (k < f) {
        // Only the first four floats of each vertex stay.
        for (size_t v = 0; v < size_t(m_vertexCount); ++v)
            std::memmove(&full[v * k], &full[v * f], k * sizeof(float));
        full.resize(size_t(m_vertexCount) * k);
    }
    m_vertices = std::move(full);
    if (m_uploadedWide) {
        std::vector<uint32_t> indices(static_cast<size_t>(m_indexCount));
        if (!indices.empty()) m_vertexBuffer.ReadIndices(indices.data(), m_indexCount);
        SetIndices32(std::move(indices));
    } else {
        std::vector<uint16_t> indices(static_cast<size_t>(m_indexCount));
        if (!indices.empty()) m_vertexBuffer.ReadIndices(indices.data(), m_indexCount);
        SetIndices16(std::move(indices));
    }
    return true;
}

void SurfaceMesh::Render(KZ::Shader& shader) {
    // The range check also guards the k_layouts index further down.
    if (!m_uploaded || m_floatsPerVertex < 4 || m_floatsPerVertex > 7) return;
    const KZ::Shader::Uniform count = shader.GetUniform("u_mtlCount");
    // glUniform1f writes to the program in use, so the shader must be active before Render is
    // called.
    if (count.location >= 0) glUniform1f(count.location, m_materialCount);
    m_vertexBuffer.Bind();
    const bool textured = m_hasTextureCoords && m_materialTexture;
    if (textured) m_materialTexture->Bind(k_materialUnit);
    const AttributeLayout& layout = k_layouts[m_floatsPerVertex - 4];
    const GLsizei stride = GLsizei(m_floatsPerVertex * 4);
    GLint enabled[4];
    int enabledCount = 0;
    // Skips attributes that the shader or the layout lacks. glVertexAttribPointer records the
    // array buffer bound at that moment, so m_vertexBuffer must be bound first. The divisor is
    // reset because a value left by an instanced draw would otherwise persist.
    auto attribute = [&](int slot, GLint size, GLenum type, int offset) {
        const GLint location = shader.GetSlot(slot).location;
        if (location < 0 || offset < 0) return;
        glEnableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), size, type, GL_FALSE, stride, reinterpret_cast<const void*>(intptr_t(offset)));
        glVertexAttribDivisor(GLuint(location), 0);
        enabled[enabledCount++] = location;
    };
    attribute(KZ::Shader::A_POS, 3, GL_FLOAT, 0);
    // GL_FALSE means no normalisation: normal bytes reach the shader as -128 to 127 and colours as
    // 0 to 255.
    attribute(KZ::Shader::A_NORMAL, layout.normalComponents, GL_BYTE, 12);
    attribute(KZ::Shader::A_COLOR, 3, GL_UNSIGNED_BYTE, layout.colorOffset);
    attribute(KZ::Shader::A_UV, 2, GL_FLOAT, layout.uvOffset);
    m_vertexBuffer.Draw();
    if (textured) m_materialTexture->Unbind();
    // Arrays left enabled would still be read by a later draw that sets up different attributes.
    for (int i = 0; i < enabledCount; ++i) glDisableVertexAttribArray(GLuint(enabled[i]));
    m_vertexBuffer.Unbind();
}

// Every early return clears m_hasTextureCoords, which Render tests, so the mesh is then drawn
// untextured.
void SurfaceMesh::CreateMaterialTexture(const MeshRecords::MaterialImage& image) {
    if (image.pixels.empty()) {
        Print(LogInfo, "texture image not found, rendering without material");
        m_hasTextureCoords = false;
        return;
    }
    Print(LogInfo, "creating texture image for %s", m_name.c_str());
    GLenum internal = 0, format = 0, type = 0;
    switch (image.dataType) {
        // The 8-bit formats are stored as sRGB and converted to linear when sampled; the 16-bit
        // ones are sampled as they are.
        case Raster::RGB8: internal = GL_SRGB8, format = GL_RGB, type = GL_UNSIGNED_BYTE; break;
        case Raster::RGB16: internal = GL_RGB16, format = GL_RGB, type = GL_UNSIGNED_SHORT; break;
        case Raster::RGBA8: internal = GL_SRGB8_ALPHA8, format = GL_RGBA, type = GL_UNSIGNED_BYTE; break;
        case Raster::RGBA16: internal = GL_RGBA16, format = GL_RGBA, type = GL_UNSIGNED_SHORT; break;
        default:
            // The record decoder admits only these four.
            m_hasTextureCoords = false;
            return;
    }
    m_materialTexture = KZ::Texture3D::Create();
    m_materialTexture->Bind(0);
    // Raster scan lines are padded to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With alignment 4, an RGB8 row of 5 texels is read as 15 bytes plus 1 of padding, so pixels
    // must hold 16 bytes for each row of each slice.
    glTexImage3D(GL_TEXTURE_3D, 0, GLint(internal), image.width, image.height, image.depth, 0, format, type,
                 image.pixels.data());
    // Only level 0 exists, and the default minifying filter expects mipmaps; without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_materialTexture->Unbind();
    // One depth slice counts as one material; Render passes the number on as u_mtlCount.
    m_materialCount = float(image.depth);
    Print(LogInfo, "texture created");
}
