/*
 * Turns a PNG file into a raster for a 3:2 display in two steps that a caller chains: reading,
 * which checks header and limits before it decodes, and padding, which centres the picture on
 * black. Failure travels as an invalid raster, and padding passes an invalid input on, so testing
 * the final result is enough. The limits apply twice, to the picture itself and to its padded
 * size.
 */
#include "capture/supplementalfilemanager/slidepicture.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include <glm/common.hpp>

#include "voxels/pngreader.h"
#include "voxels/raster.h"

namespace SlidePicture {

namespace {

uint32_t BigEndian(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The size from the header chunk, so that a huge picture is refused before it is decoded.
bool HeaderSize(const std::filesystem::path& file, uint32_t& width, uint32_t& height) {
    static const unsigned char k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature takes 8 bytes, the chunk's length 4 and its type 4, so the width lies at 16
    // and the height at 20. A file shorter than these 24 bytes fails the read.
    unsigned char header[24] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof(header))) return false;
    if (!std::equal(k_signature, k_signature + 8, header) || std::string(reinterpret_cast<char*>(header) + 12, 4) != "IHDR")
        return false;
    width = BigEndian(header + 16);
    height = BigEndian(header + 20);
    return true;
}

// The sides are tested before the product and in long long, so a header that claims 4294967295
// neither turns negative nor overflows. 8192 x 8192 passes the side limit but not the 16777216
// pixels.
bool WithinLimits(long long width, long long height) {
    return width > 0 && height > 0 && width <= k_maxSide && height <= k_maxSide && width * height <= k_maxPixels;
}

}  // namespace

bool ThreeByTwo(int width, int height, Placement& placement) {
    if (width <= 0 || height <= 0) return false;
    glm::ivec2 padded;
    // A wide picture gets bands above and below: 1600 x 900 is placed in 1600 x 1066 at (0, 83). A
    // narrower one gets them at its sides: 800 x 800 is placed in 1200 x 800 at (200, 0).
    if (float(width) / float(height) >= 1.5f)
        padded = {width, int(float(width) * 0.6666667f)};
    else
        padded = {int(float(height) * 1.5f), height};
    // Single precision may round a side below the picture's own.
    padded = glm::max(padded, glm::ivec2(width, height));
    // A picture within the limits can still fail here: 4000 x 4000 holds 16000000 pixels, but its
    // padded 6000 x 4000 holds 24000000.
    if (!WithinLimits(padded.x, padded.y)) return false;
    placement.padded = padded;
    placement.offset = {(padded.x - width) / 2, int(float(padded.y - height) * 0.5f)};
    return true;
}

Raster Read(const std::filesystem::path& file, std::string& reason) {
    uint32_t width = 0, height = 0;
    if (!HeaderSize(file, width, height)) {
        reason = "it is not a PNG picture";
        return Raster();
    }
    if (!WithinLimits(width, height)) {
        reason = "its size " + std::to_string(width) + " x " + std::to_string(height) + " is beyond any display";
        return Raster();
    }
    KZ::Result<DataProvider> opened = OpenPNGs({file.string()});
    if (!opened) {
        reason = "it cannot be decoded";
        return Raster();
    }
    DataProvider reader = std::move(opened).Value();
    const glm::ivec3 size = reader.GetSize();
    if (size.x <= 0 || size.y <= 0) {
        reason = "it holds no pixels";
        return Raster();
    }
    Raster picture = reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
    if (!picture.Valid()) {
        reason = "its pixels cannot be read";
        return Raster();
    }
    return picture.MirrorY();
}

Raster PadToThreeByTwo(const Raster& picture) {
    Placement placement;
    if (!picture.Valid() || !ThreeByTwo(picture.GetSize().x, picture.GetSize().y, placement)) return Raster();
    // Zero-filled, so that the bands beside the picture are black, not old memory.
    Raster padded = Raster::ConstructEmpty(picture.GetDataType(), glm::ivec3(placement.padded, 1));
    if (!padded.Valid()) return Raster();
    padded.Place(picture, glm::ivec3(placement.offset, 0));
    return padded;
}

}  // namespace SlidePicture
