#pragma once
// The plain TIFF file this system writes itself (sample series, benchmark input): one page of
// 16-bit unsigned greyscale, uncompressed, in strips.
#include <cstdint>
#include <string>

class Raster;

namespace TIFFWriter {

// Writes `voxels` (rows top to bottom, `width` voxels each) to `path`; false when the file
// cannot be made or written whole.
bool WriteGrey16Plane(const std::string& path, uint32_t width, uint32_t height, const uint16_t* voxels);

// Which scan line becomes a page's top row.
enum class RowOrder {
    // The raster's last scan line first: pictures grabbed from the screen, which come bottom up.
    LastFirst,
    // Scan line 0 first: volume planes, which the image readers fill from the image's top row.
    FirstFirst,
};

// Writes one plane of a raster of depth 1 as an uncompressed TIFF page: `channels` samples
// per pixel of the raster's sample size (floats and half floats as IEEE samples), rows in
// `order`. The file is written under a temporary name and renamed, so a failed write leaves no
// half file and an older file of the name untouched. False, with the reason in `error`, when
// anything failed.
bool WriteRasterPlane(const std::string& path, const Raster& raster, int channels, std::string* error = nullptr,
                      RowOrder order = RowOrder::LastFirst);

// Writes every plane of a raster as the pages of one TIFF file, in the same way.
bool WriteRasterStack(const std::string& path, const Raster& raster, int channels, std::string* error = nullptr,
                      RowOrder order = RowOrder::LastFirst);

}  // namespace TIFFWriter
