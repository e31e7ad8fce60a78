/*
 * Moves voxel rasters into one 3D OpenGL texture and sets how shaders sample it. Upload and
 * UploadBytes run the same sequence: refuse an empty raster, create the texture if there is none,
 * record the size, bind, set the swizzle, hand over the pixels, then set filter and wrap and
 * unbind. The placeholder goes through Upload like real data, so Create and Clear differ only in
 * whether a new texture object is made. IsValid reads nothing but the texture pointer and the
 * recorded size.
 */
#include "volume/octreedriver/voxeltexture.h"

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kztexture/kztexture.h"

namespace {

// The arguments glTexImage3D needs for one raster data type, plus the channel mapping that goes
// with it.
struct UploadFormat {
    GLint internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    // Maps the stored channels to what a shader reads: with red, red, red, zero a stored 0.5 is
    // sampled as (0.5, 0.5, 0.5, 0).
    GLint swizzle[4];
};

constexpr glm::ivec3 k_placeholderSize{4, 4, 4};

// The 32-bit integer types have no normalised 32-bit GL format; like RG32 they are stored in
// 16-bit normalised texels, which the GL converts to from unsigned 32-bit input, so every
// shader samples them the same way.
UploadFormat FormatOf(Raster::DataType type) {
    switch (type) {
        case Raster::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ZERO}};
        case Raster::R16: return {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {GL_RED, GL_RED, GL_RED, GL_ZERO}};
        // The GL keeps the upper part of the range: 0x12345678 ends up as 0x1234 in the 16-bit
        // texel.
        case Raster::R32: return {GL_R16, GL_RED, GL_UNSIGNED_INT, {GL_RED, GL_RED, GL_RED, GL_ZERO}};
        case Raster::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_ZERO, GL_ZERO}};
        case Raster::RG16: return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ZERO, GL_ZERO}};
        case Raster::RG32: return {GL_RG16, GL_RG, GL_UNSIGNED_INT, {GL_RED, GL_GREEN, GL_ZERO, GL_ZERO}};
        case Raster::RGB8: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ZERO}};
        case Raster::RGB16: return {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_BLUE, GL_ZERO}};
        case Raster::RGB32: return {GL_RGB16, GL_RGB, GL_UNSIGNED_INT, {GL_RED, GL_GREEN, GL_BLUE, GL_ZERO}};
        case Raster::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        case Raster::RGBA16: return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        case Raster::RGBA32: return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_INT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        case Raster::RF: return {GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_RED, GL_RED, GL_ZERO}};
        case Raster::RGF: return {GL_RG32F, GL_RG, GL_FLOAT, {GL_RED, GL_GREEN, GL_ZERO, GL_ZERO}};
        case Raster::RGBF: return {GL_RGB32F, GL_RGB, GL_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ZERO}};
        case Raster::RGBAF: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        case Raster::RHF: return {GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_RED, GL_RED, GL_ZERO}};
        case Raster::RGHF: return {GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ZERO, GL_ZERO}};
        case Raster::RGBHF: return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ZERO}};
        case Raster::RGBAHF: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    }
    // Reached only by a value that matches no case; it is then treated as R8.
    return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ZERO}};
}

// Built on the first call and kept for the life of the program, so every Create and Clear uploads
// the same raster.
const Raster& Placeholder() {
    static const Raster s_placeholder = Raster::ConstructEmpty(Raster::RGBA8, k_placeholderSize);
    return s_placeholder;
}

bool Uploadable(const Raster& raster) {
    const glm::ivec3 size = raster.GetSize();
    return raster.Valid() && size.x > 0 && size.y > 0 && size.z > 0;
}

void SetSamplingAndUnbind(KZ::Texture3D& texture, GLint filter) {
    texture.Bind(0);
    // Both filters must be set to a non-mipmap mode: only level 0 is ever uploaded, and the GL's
    // default minifying filter expects mipmaps, which would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    texture.Unbind();
}

}  // namespace

void VoxelTexture::Create() {
    m_texture = KZ::Texture3D::Create();
    Upload(Placeholder());
}

void VoxelTexture::Upload(const Raster& raster) {
    // Checked before any member changes, so a refusal keeps m_size in step with the texture's
    // contents.
    if (!Uploadable(raster)) {
        QVWARN("Voxel texture upload refused: the raster holds no voxels");
        return;
    }
    if (!m_texture) m_texture = KZ::Texture3D::Create();
    m_size = raster.GetSize();
    m_texture->Bind(0);
    const UploadFormat format = FormatOf(raster.GetDataType());
    glTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    // Raster scan lines are padded to 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Replaces the whole storage, so size and format may differ from the previous upload while the
    // GL name stays the same.
    glTexImage3D(GL_TEXTURE_3D, 0, format.internalFormat, m_size.x, m_size.y, m_size.z, 0, format.pixelFormat,
                 format.pixelType, raster.GetBuffer().get());
    if (previousAlignment != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    // Read at upload time; a later change of the setting reaches this texture with the next
    // Upload.
    const GLint filter = ConfigManager::GetBoolVariable("interpolateVoxels") ? GL_LINEAR : GL_NEAREST;
    SetSamplingAndUnbind(*m_texture, filter);
}

void VoxelTexture::UploadBytes(const Raster& raster) {
    if (!Uploadable(raster)) {
        QVWARN("Voxel texture upload refused: the raster holds no voxels");
        return;
    }
    if (!m_texture) m_texture = KZ::Texture3D::Create();
    m_size = raster.GetSize();
    // The width becomes bytes, not voxels: a raster 100 voxels wide with 6 bytes per voxel gives
    // 600 texels, and GetSize then returns 600 for x.
    m_size.x *= static_cast<int>(raster.GetBytesPerVoxel());
    m_texture->Bind(0);
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ZERO};
    glTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, m_size.x, m_size.y, m_size.z, 0, GL_RED, GL_UNSIGNED_BYTE,
                 raster.GetBuffer().get());
    // Neighbouring texels can be bytes of one voxel, so linear filtering would blend unrelated
    // bytes; the interpolation setting is therefore not consulted here.
    SetSamplingAndUnbind(*m_texture, GL_NEAREST);
}

void VoxelTexture::Clear() { Upload(Placeholder()); }

void VoxelTexture::Bind(int unit) {
    if (m_texture) m_texture->Bind(unit);
}

void VoxelTexture::Unbind() {
    if (m_texture) m_texture->Unbind();
}

uint32_t VoxelTexture::GetID() const {
    if (!m_texture || m_texture->GetName() == KZ::Texture::k_noName) return 0;
    return m_texture->GetName();
}

bool VoxelTexture::IsValid() const {
    // A zero size means nothing was uploaded yet.
    return m_texture && m_size != glm::ivec3(0) && m_size != k_placeholderSize;
}
