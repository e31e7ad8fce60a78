#pragma once
// The plain TIFF file this system writes itself (sample series, benchmark input): one page of
// 16-bit unsigned greyscale, uncompressed, in strips.
#include <cstdint>
#include <string>

namespace TIFFWriter {

// Writes `voxels` (rows top to bottom, `width` voxels each) to `path`; false when the file
// cannot be made or written whole.
bool WriteGrey16Plane(const std::string& path, uint32_t width, uint32_t height, const uint16_t* voxels);

}  // namespace TIFFWriter
