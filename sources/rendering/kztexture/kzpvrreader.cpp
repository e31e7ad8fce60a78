/*
 * Loads PVR version 3 textures in two stages. ReadLayout checks the header and lists where each
 * level and face lies in the file, without touching GL. Read then checks the context's limits,
 * gets hold of the texel data, and uploads surface by surface from that list. Since the layout
 * stage has proved that each surface lies inside the file, the upload does no range checks of its
 * own.
 */
#include "rendering/kztexture/kzpvrreader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {

// Built byte by byte, so the result does not depend on the host's byte order: 00 01 00 00 gives
// 256. The casts come before the shifts because a plain uint8_t would be promoted to int, where
// shifting by 24 can reach the sign bit.
uint32_t LittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Returns false so that a check can store its reason and leave in one statement.
bool Refuse(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

// With a high word of 0 the low word is a format number; with any other value FaceSize counts four
// bytes per texel.
bool IsCompressed(const PVRHeader& header) { return header.pixelFormatHigh == 0; }

}  // namespace

// Compressed sides are rounded up to whole 4 x 4 blocks: 5 x 3 texels take 2 x 1 blocks, which is
// 16 bytes in BC1 and 32 in BC3, against 60 bytes uncompressed. The products are made in 64 bits.
// An unknown compressed format gives 0; ReadLayout refuses those before it asks.
uint64_t PVRReader::FaceSize(const PVRHeader& header, uint32_t width, uint32_t height) {
    const uint64_t blocks = static_cast<uint64_t>((width + 3) / 4) * ((height + 3) / 4);
    if (!IsCompressed(header)) return static_cast<uint64_t>(width) * height * 4;
    if (header.pixelFormatLow == PVRHeader::k_formatBC1) return blocks * 8;
    if (header.pixelFormatLow == PVRHeader::k_formatBC3) return blocks * 16;
    return 0;
}

// On failure the surface list is empty and error holds the reason, though the header may already
// be filled. The order of the checks matters, as later ones compute with values that earlier ones
// have limited.
bool PVRReader::ReadLayout(const FileHandle& file, PVRLayout& layout, std::string& error) {
    layout = PVRLayout{};
    if (!file.Valid()) return Refuse(error, "no file");
    const uint64_t fileSize = file.GetSize();
    if (fileSize < PVRHeader::k_size) return Refuse(error, "file shorter than the 52-byte header");
    uint8_t bytes[PVRHeader::k_size];
    file.Seek(0);
    if (!file.Read(bytes, sizeof(bytes))) return Refuse(error, "header can not be read");
    PVRHeader& h = layout.header;
    // Listed in file order, field i standing at byte 4 * i. Height comes before width: they are at
    // bytes 24 and 28.
    uint32_t* fields[] = {&h.version,     &h.flags,      &h.pixelFormatLow, &h.pixelFormatHigh, &h.colourSpace,
                          &h.channelType, &h.height,     &h.width,          &h.depth,           &h.surfaceCount,
                          &h.faceCount,   &h.mipmapCount, &h.metadataSize};
    for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = LittleEndian32(bytes + 4 * i);

    if (h.version != PVRHeader::k_version) return Refuse(error, "not a PVR version 3 file");
    if (h.flags != 0 && h.flags != 2) return Refuse(error, "flags must be 0 or 2");
    if (IsCompressed(h) && h.pixelFormatLow != PVRHeader::k_formatBC1 && h.pixelFormatLow != PVRHeader::k_formatBC3)
        return Refuse(error, "compressed format " + std::to_string(h.pixelFormatLow) + " is not supported");
    if (h.colourSpace > 1) return Refuse(error, "colour space must be 0 or 1");
    if (h.channelType != 0) return Refuse(error, "channel type must be 0");
    if (h.depth != 1) return Refuse(error, "depth must be 1");
    if (h.surfaceCount != 1) return Refuse(error, "surface count must be 1");
    if (h.faceCount != 1 && h.faceCount != 6) return Refuse(error, "face count must be 1 or 6");
    if (h.width == 0 || h.height == 0 || h.width > k_maxSide || h.height > k_maxSide)
        return Refuse(error, "size " + std::to_string(h.width) + " x " + std::to_string(h.height) + " out of range");
    if (h.faceCount == 6 && h.width != h.height) return Refuse(error, "cube map faces must be square");
    // The number of levels down to 1 x 1 is the bit length of the longer side: 256 has 23 leading
    // zeros, so 9 levels. __builtin_clz is undefined for 0, which the size check has ruled out.
    const uint32_t fullChain = 32 - static_cast<uint32_t>(__builtin_clz(std::max(h.width, h.height)));
    if (h.mipmapCount == 0 || h.mipmapCount > fullChain)
        return Refuse(error, "mipmap count " + std::to_string(h.mipmapCount) + " out of range");
    if (h.metadataSize > fileSize - PVRHeader::k_size) return Refuse(error, "metadata runs past the end of the file");

    layout.cubeMap = h.faceCount == 6;
    // A texture one texel wide keeps only its first level, whatever its mipmap count says.
    layout.levelCount = h.width == 1 ? 1 : static_cast<int>(h.mipmapCount);
    // The metadata check keeps this offset within the file. The loop keeps it so, adding a size
    // only after it has been found to fit, and thus fileSize - offset can not wrap below zero.
    uint64_t offset = PVRHeader::k_size + static_cast<uint64_t>(h.metadataSize);
    for (int level = 0; level < layout.levelCount; ++level) {
        // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        // All faces of a level come before the next level.
        const uint32_t w = std::max(1u, h.width >> level);
        const uint32_t hh = std::max(1u, h.height >> level);
        const uint64_t size = FaceSize(h, w, hh);
        for (int face = 0; face < static_cast<int>(h.faceCount); ++face) {
            if (size > fileSize - offset) {
                layout.surfaces.clear();
                return Refuse(error, "texel data of level " + std::to_string(level) + " face " +
                                         std::to_string(face) + " runs past the end of the file");
            }
            layout.surfaces.push_back({level, face, static_cast<int>(w), static_cast<int>(hh), offset, size});
            offset += size;
        }
    }
    return true;
}

// Needs a current context. Each check that can return false comes before the first write to the
// texture, so a refused file leaves it as it was.
bool PVRReader::Read(Texture& texture, const FileHandle& file, bool sRGB) {
    if (!file.Valid()) return false;
    PVRLayout layout;
    std::string error;
    if (!ReadLayout(file, layout, error)) {
        QVWARN("Error reading texture '%s': %s", file.GetPath().string().c_str(), error.c_str());
        return false;
    }
    const PVRHeader& h = layout.header;
    const bool compressed = IsCompressed(h);
    if (compressed && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) {
        QVWARN("Error reading texture '%s': the context has no S3TC support", file.GetPath().string().c_str());
        return false;
    }
    GLint maxSide = 0;
    // Cube maps have a limit of their own, so the query depends on the layout.
    glGetIntegerv(layout.cubeMap ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSide);
    if (h.width > static_cast<uint32_t>(maxSide) || h.height > static_cast<uint32_t>(maxSide)) {
        QVWARN("Error reading texture '%s': %u x %u exceeds the context's limit %d", file.GetPath().string().c_str(),
               h.width, h.height, maxSide);
        return false;
    }

    // The texel data: in place when the file lives in memory, else read once.
    const uint64_t dataStart = layout.surfaces.front().offset;
    // The list has at least one surface and its surfaces follow each other without gaps, so the
    // first offset and the last end span all the texel data.
    const uint64_t dataEnd = layout.surfaces.back().offset + layout.surfaces.back().size;
    const uint8_t* texels = static_cast<const uint8_t*>(file.GetPointerConst());
    // Declared outside the branch because texels may point into it until the last upload.
    std::vector<uint8_t> buffer;
    if (texels) {
        texels += dataStart;
    } else {
        buffer.resize(static_cast<size_t>(dataEnd - dataStart));
        file.Seek(dataStart);
        if (!file.Read(buffer.data(), buffer.size())) {
            QVWARN("Error reading texture '%s': texel data can not be read", file.GetPath().string().c_str());
            return false;
        }
        texels = buffer.data();
    }

    texture.m_pixelFormatLow = h.pixelFormatLow;
    texture.m_pixelFormatHigh = h.pixelFormatHigh;
    texture.m_colourSpace = h.colourSpace;
    texture.m_height = static_cast<int32_t>(h.height);
    texture.m_width = static_cast<int32_t>(h.width);
    texture.m_levelCount = layout.levelCount;
    texture.m_cubeMap = layout.cubeMap;

    texture.Bind(0);
    GLint unpackBuffer = 0, alignment = 4;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // With an unpack buffer bound, GL would take the data pointer as an offset into that buffer.
    if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Rows of four-byte texels are always multiples of 4. A leftover alignment of 8 would make GL
    // read a row of 3 texels as 16 bytes instead of 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (const PVRSurface& surface : layout.surfaces) {
        const GLenum target =
            layout.cubeMap ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface.face) : GL_TEXTURE_2D;
        // Offsets count from the start of the file, while texels already points at the first
        // surface.
        const uint8_t* data = texels + (surface.offset - dataStart);
        if (!compressed) {
            // The caller's sRGB argument picks the internal format; the header's colour space is
            // only stored in the texture.
            glTexImage2D(target, surface.level, sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8, surface.width, surface.height, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, data);
        } else {
            // BC1 is uploaded as a format without alpha, so it samples as opaque; BC3 keeps its
            // alpha.
            const bool bc1 = h.pixelFormatLow == PVRHeader::k_formatBC1;
            const GLenum format = bc1 ? (sRGB ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT)
                                      : (sRGB ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT
                                              : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
            glCompressedTexImage2D(target, surface.level, format, surface.width, surface.height, 0,
                                   static_cast<GLsizei>(surface.size), data);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));

    const GLenum target = layout.cubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // Only the stored levels are sampled; a partial chain would leave the texture incomplete.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, layout.levelCount - 1);
    // This minifying filter samples the base level alone, even when more were uploaded. Clamping
    // on all three axes keeps filtering from wrapping to the opposite edge of a face.
    if (layout.cubeMap) {
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    } else {
        // Blending between levels is chosen only when there is more than one. The wrap mode of a
        // 2D texture is not set here.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, layout.levelCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    texture.Unbind();
    return true;
}

}  // namespace KZ
