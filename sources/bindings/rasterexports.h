#pragma once
// Rasters as the exports take them: type codes arrive as the host's integers and are checked,
// raw scan-line addresses are given only for lines inside the raster, and the picture writers
// refuse what is not one picture before any work is queued.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class Raster;

namespace QvBindings {

using ByteVector = std::vector<uint8_t>;

// The address of scan line (y, z); null, reported as out of range ("y" or "z"), for a line
// outside the raster or a raster without its bytes.
unsigned char* ScanLinePtr(Raster& raster, int y, int z, bool aligned);
// The largest byte of the scan-line bytes [from.x, to.x) of lines [from.y, to.y) of planes
// [from.z, to.z), the box clipped to the raster; 0 for an empty box.
uint8_t GetMaxValue(Raster& raster, const glm::ivec3& from, const glm::ivec3& to);

Raster ConstructEmpty(int type, const glm::ivec3& size);
Raster ConstructFromData(int type, const glm::ivec3& size, const std::shared_ptr<unsigned char>& buffer);
Raster ConstructEmptyFileMapped(int type, const glm::ivec3& size, const std::string& path);
void SetDataType(Raster& raster, int type);
// Boxes are checked in 64 bits before the raster sees them: a box that does not lie inside
// the raster (a negative corner or size, or one past the far side) is refused as out of
// range ("offset"), so no bounds assertion or overflowing sum is reached.
Raster Crop(const Raster& raster, const glm::ivec3& offset, const glm::ivec3& size);
void Clear(Raster& raster, const glm::ivec3& offset, const glm::ivec3& size);
void Place(Raster& raster, const Raster& source, const glm::ivec3& offset);
void PlaceResized(Raster& raster, const Raster& source, const glm::ivec3& offset, const glm::ivec3& size);
// A channel outside the raster's voxel is refused as out of range ("channel").
Raster ExtractChannel(const Raster& raster, int channel);
Raster ConvertToR16Bit(const Raster& raster, int channel);
size_t GetBytesPerVoxel(int type);

ByteVector Raster2PNG(const Raster& image);
ByteVector Raster2JPEG(const Raster& image, int quality);
// The writers return whether the file was written (synchronous) or queued.
bool WritePngFile(const Raster& image, const std::string& path, int location, bool background = true);
bool WriteJpegFile(const Raster& image, const std::string& path, int location, int quality);
bool WriteTiffFile(const Raster& image, int channels, const std::string& path, bool background = true);
Raster Resize(const Raster& image, const glm::ivec2& size);

// Interpreter objects cross as addresses (the host holds the interpreter lock).
void* GetRasterAsNumpyArray(const Raster& raster, bool withChannels = true);
Raster GetRasterFromNumpyArray(void* array);
Raster SLIC(const Raster& image, const Raster& second, const glm::vec3& spacing, float compactness, int segments);

}  // namespace QvBindings
