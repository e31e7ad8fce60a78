#pragma once
// The MetaImage format (.mha: header and voxels in one file; .mhd: header beside a raw
// file) in which stacks go to and come back from the registration program.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace Registration {

// A scalar volume, x fastest, as floats whatever the file held.
struct Volume {
    glm::ivec3 size{0};
    std::vector<float> voxels;
};

enum class MetaElementType { UChar, Char, UShort, Short, UInt, Int, Float, Double };

struct MetaImageHeader {
    int dimensions = 0;
    glm::ivec3 size{1};
    MetaElementType type = MetaElementType::UShort;
    bool bigEndian = false;
    // "LOCAL" (voxels follow the header) or the raw file's name beside the header.
    std::string dataFile;
    // Where the voxels begin in a LOCAL file.
    size_t dataOffset = 0;
};

// Parses the header text at the start of `bytes`. False, with the reason, for anything this
// reader does not take: compressed or multi-channel data, more than three dimensions, sizes
// that are not positive or whose product exceeds `maxVoxels`.
bool ParseMetaImageHeader(const char* bytes, size_t length, MetaImageHeader& header, std::string& why,
                          uint64_t maxVoxels = uint64_t(1) << 31);
// Reads a whole MetaImage file (either form) into floats; the voxel bytes must all be there.
bool ReadMetaImage(const std::string& path, Volume& volume, std::string& why);
// The voxels of `header` from `bytes` (whose length must cover them) as floats.
bool DecodeMetaImageVoxels(const MetaImageHeader& header, const char* bytes, size_t length, Volume& volume,
                           std::string& why);
// Writes a .mha of unsigned 16-bit voxels or of floats, under a temporary name first.
bool WriteMetaImage(const std::string& path, const glm::ivec3& size, const void* voxels, MetaElementType type,
                    std::string& why);

}  // namespace Registration
