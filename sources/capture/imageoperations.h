#pragma once
// Pictures out of 2-D rasters (depth 1, rows bottom first): PNG and JPEG bytes, resampling,
// and PNG, JPEG and TIFF files. Every encoder writes the picture upright (the raster's last
// row first). Files are written under a temporary name and renamed, so a failure leaves no
// half file. Encoders keep no state and may run on several threads at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

class Raster;

// RGB8 as a colour JPEG; RGBA8 loses its alpha, R8 becomes a grey JPEG. Other types, like
// damaged input, give no bytes (logged). Quality 0 to 100 (more is clamped).
std::vector<uint8_t> Raster2JPEG(const Raster& image, uint8_t quality);
// R16: 16-bit grey; RG8 and RG16: grey with alpha; RGB8; RGBA8; any other type 8-bit grey of
// the first byte of each voxel slot of a row's start (as R8). No bytes on an encoder error.
std::vector<uint8_t> Raster2PNG(const Raster& image);
// Resampled to `size` for R8, RGB8 and RGBA8; any other type gives a zeroed raster of that
// size (not resampled); invalid for invalid input or an empty size.
Raster Resize(const Raster& image, glm::ivec2 size);

// The writers resolve `path` below the location (KZ::Location::Type; absolute paths and the
// working directory take the path as it is; names climbing out of a named location are
// refused) and make the missing folders of a named location. Asynchronous writes run at the
// front of the task manager's queue on their own copy of the raster and report through
// `done` (on the worker) when given; synchronous ones return whether the file was written.
using ImageWritten = std::function<void(bool)>;
bool WriteJpegFile(const Raster& image, const std::string& path, int location, uint8_t quality, bool async = true,
                   ImageWritten done = nullptr);
bool WritePngFile(const Raster& image, const std::string& path, int location, bool async = true,
                  ImageWritten done = nullptr);
// Uncompressed, `channels` samples per pixel of bytes-per-voxel * 8 / channels bits each.
// The path is taken as given.
bool WriteTiffFile(const Raster& image, int channels, const std::string& path, bool async = true,
                   ImageWritten done = nullptr);
