#pragma once
// PVR version 3 texture files: the header check and surface layout (no OpenGL), and the
// upload of a checked file into a texture.
#include <cstdint>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "rendering/kztexture/kztexture.h"

namespace KZ {

struct PVRHeader {
    static constexpr uint32_t k_version = 0x03525650u;  // "PVR" and 3
    static constexpr uint32_t k_size = 52;
    static constexpr uint32_t k_formatBC1 = 7;
    static constexpr uint32_t k_formatBC3 = 11;

    uint32_t version = 0;
    uint32_t flags = 0;
    uint32_t pixelFormatLow = 0;
    uint32_t pixelFormatHigh = 0;
    uint32_t colourSpace = 0;
    uint32_t channelType = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t depth = 0;
    uint32_t surfaceCount = 0;
    uint32_t faceCount = 0;
    uint32_t mipmapCount = 0;
    uint32_t metadataSize = 0;
};

// One face of one level, where its bytes lie in the file.
struct PVRSurface {
    int level = 0;
    int face = 0;
    int width = 0;
    int height = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct PVRLayout {
    PVRHeader header;
    int levelCount = 0;
    bool cubeMap = false;
    std::vector<PVRSurface> surfaces;  // level by level, face by face (+X, -X, +Y, -Y, +Z, -Z)
};

class PVRReader {
public:
    // Largest level-0 side accepted before any allocation.
    static constexpr uint32_t k_maxSide = 16384;

    // Bytes of one face at level size w x h in the header's format; 0 for unknown formats.
    static uint64_t FaceSize(const PVRHeader& header, uint32_t width, uint32_t height);

    // Reads and checks the header against the file's length: magic, the accepted values,
    // sizes, level count, faces, metadata and every surface inside the file. False with
    // the reason in `error` for truncated, garbage and oversized files.
    static bool ReadLayout(const FileHandle& file, PVRLayout& layout, std::string& error);

    // Fills an existing texture from the file. A file that fails the check is refused with
    // a log line before anything is allocated; the texture keeps its name without an image.
    static bool Read(Texture& texture, const FileHandle& file, bool sRGB);
};

}  // namespace KZ
