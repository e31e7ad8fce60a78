#pragma once
// The raster file read from an open handle, for Raster::Import and for checking the format
// against arbitrary bytes.
#include <string>

class Raster;
namespace KZ {
class FileHandle;
}

// Reads a whole raster file from the handle's position into `raster`, checking type, size
// and stated byte size against each other and against the bytes left before allocating.
// False (logged, naming `name`) leaves `raster` unchanged.
bool ReadRasterFile(const KZ::FileHandle& file, Raster& raster, const std::string& name);
