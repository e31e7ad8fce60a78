/*
 * Puts argument checks in front of the raster, image file and numpy functions, so that a bad
 * number from a caller becomes an exception before it reaches the voxels. The small checks at the
 * top throw, with the parameter's name as the message where a value is out of range, and the
 * functions below call them first and then forward. Box, channel and type errors are refused,
 * whereas JPEG quality and the box of GetMaxValue are clamped. The leading "::" in many calls
 * selects the global function of the same name; without it the wrapper would find itself.
 */
#include "bindings/rasterexports.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <glm/common.hpp>

#include "bindings/nullargument.h"
#include "capture/imageoperations.h"
#include "voxels/projectsampletypes.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "pythonbridge/pythonbridge.h"

namespace QvBindings {
namespace {

// Callers pass the type as a plain int. It is compared with the first and last enumerators before
// the cast, so the range holds as long as R8 and RGBAHF stay at the ends.
Raster::DataType CheckType(int type) {
    if (type < Raster::R8 || type > Raster::RGBAHF) throw std::out_of_range("type");
    return static_cast<Raster::DataType>(type);
}

void CheckLocation(int location) {
    if (location < KZ::Location::Resources || location > KZ::Location::UserMusic) throw std::out_of_range("location");
}

// One picture: the encoders and writers take a single plane.
bool IsPicture(const Raster& image) {
    // A depth of 0 is refused as well as a stack. The function returns true or throws, never
    // false, so the other branch in its callers only completes the expression.
    if (image.GetSize().z != 1) throw std::invalid_argument("This function is only for images");
    return true;
}

void CheckChannel(const Raster& raster, int channel) {
    ProjectIO::DataType type{};
    ProjectIO::Channels channels{};
    // Fills both variables by reference; only the channels are used, their number serving as the
    // count. With 3 channels, 0 to 2 pass and 3 throws.
    ProjectIO::RasterTypeToDataTypeAndChannel(raster.GetDataType(), type, channels);
    if (channel < 0 || channel >= static_cast<int>(channels)) throw std::out_of_range("channel");
}

void CheckBox(const Raster& raster, const glm::ivec3& offset, const glm::ivec3& size) {
    const glm::ivec3 whole = raster.GetSize();
    for (int axis = 0; axis < 3; ++axis) {
        // Widened to 64 bits before adding: 2000000000 + 2000000000 would overflow an int and
        // could slip past the comparison.
        const int64_t begin = offset[axis], extent = size[axis];
        // With 10 voxels on an axis, offset 8 and extent 2 fit, while extent 3 reaches 11 and
        // throws. An extent of 0 at offset 10 is allowed. The error names "offset" even when the
        // size is at fault.
        if (begin < 0 || extent < 0 || begin + extent > whole[axis]) throw std::out_of_range("offset");
    }
}

}  // namespace

Raster Crop(const Raster& raster, const glm::ivec3& offset, const glm::ivec3& size) {
    CheckBox(raster, offset, size);
    return raster.Crop(offset, size);
}

void Clear(Raster& raster, const glm::ivec3& offset, const glm::ivec3& size) {
    CheckBox(raster, offset, size);
    raster.Clear(offset, size);
}

void Place(Raster& raster, const Raster& source, const glm::ivec3& offset) {
    // The source is placed at its own size, so that size is the box that must fit; PlaceResized
    // checks the requested size instead.
    CheckBox(raster, offset, source.GetSize());
    raster.Place(source, offset);
}

void PlaceResized(Raster& raster, const Raster& source, const glm::ivec3& offset, const glm::ivec3& size) {
    CheckBox(raster, offset, size);
    raster.PlaceResized(source, offset, size);
}

Raster ExtractChannel(const Raster& raster, int channel) {
    CheckChannel(raster, channel);
    return raster.ExtractChannel(channel);
}

Raster ConvertToR16Bit(const Raster& raster, int channel) {
    CheckChannel(raster, channel);
    return raster.ConvertToR16Bit(channel);
}

unsigned char* ScanLinePtr(Raster& raster, int y, int z, bool aligned) {
    const glm::ivec3 size = raster.GetSize();
    if (!raster.Valid()) throw std::invalid_argument("The raster holds no voxels");
    // Past the last line the address would lie outside the buffer.
    if (y < 0 || y >= size.y) throw std::out_of_range("y");
    // Rows and planes are checked separately so that the error names the right parameter.
    if (z < 0 || z >= size.z) throw std::out_of_range("z");
    return raster.GetScanLinePtr(y, z, aligned);
}

// Finds the largest byte in a box that excludes its end. Along x the box counts bytes of the
// padded scan line, not voxels. A raster without voxels gives 0, as does a box left empty.
uint8_t GetMaxValue(Raster& raster, const glm::ivec3& from, const glm::ivec3& to) {
    if (!raster.Valid()) return 0;
    const glm::ivec3 size = raster.GetSize();
    // Capped before the cast, since a longer line would not fit an int.
    const int stride = static_cast<int>(std::min<size_t>(raster.GetScanLineSizeAligned(), INT_MAX));
    const glm::ivec3 limit(stride, size.y, size.z);
    // Both corners are pulled into the raster rather than refused: with 4 rows, y from -2 to 9
    // becomes 0 to 4. If from lies beyond to, the loops do not run.
    const glm::ivec3 begin = glm::clamp(from, glm::ivec3(0), limit);
    const glm::ivec3 end = glm::clamp(to, glm::ivec3(0), limit);
    uint8_t largest = 0;
    for (int z = begin.z; z < end.z; ++z)
        for (int y = begin.y; y < end.y; ++y) {
            const unsigned char* line = raster.GetScanLinePtr(y, z);
            for (int x = begin.x; x < end.x; ++x) largest = std::max<uint8_t>(largest, line[x]);
        }
    return largest;
}

Raster ConstructEmpty(int type, const glm::ivec3& size) { return Raster::ConstructEmpty(CheckType(type), size); }

Raster ConstructFromData(int type, const glm::ivec3& size, const std::shared_ptr<unsigned char>& buffer) {
    return Raster::ConstructFromData(CheckType(type), size, buffer);
}

Raster ConstructEmptyFileMapped(int type, const glm::ivec3& size, const std::string& path) {
    return Raster::ConstructEmptyFileMapped(CheckType(type), size, path);
}

void SetDataType(Raster& raster, int type) { raster.SetDataType(CheckType(type)); }

size_t GetBytesPerVoxel(int type) { return Raster::GetBytesPerVoxel(static_cast<Raster::DataType>(type)); }

ByteVector Raster2PNG(const Raster& image) { return IsPicture(image) ? ::Raster2PNG(image) : ByteVector(); }

// Quality is clamped before it is narrowed: 300 becomes 100, where the bare cast would wrap it to
// 44.
ByteVector Raster2JPEG(const Raster& image, int quality) {
    return IsPicture(image) ? ::Raster2JPEG(image, static_cast<uint8_t>(std::clamp(quality, 0, 100))) : ByteVector();
}

bool WritePngFile(const Raster& image, const std::string& path, int location, bool background) {
    // Comes before the picture check, so a call wrong in both ways reports the location.
    CheckLocation(location);
    return IsPicture(image) && ::WritePngFile(image, path, location, background);
}

bool WriteJpegFile(const Raster& image, const std::string& path, int location, int quality) {
    CheckLocation(location);
    return IsPicture(image) &&
           ::WriteJpegFile(image, path, location, static_cast<uint8_t>(std::clamp(quality, 0, 100)), true);
}

bool WriteTiffFile(const Raster& image, int channels, const std::string& path, bool background) {
    return IsPicture(image) && ::WriteTiffFile(image, channels, path, background);
}

Raster Resize(const Raster& image, const glm::ivec2& size) { return IsPicture(image) ? ::Resize(image, size) : Raster(); }

void* GetRasterAsNumpyArray(const Raster& raster, bool withChannels) {
    return Pyqvistor::GetRasterAsNumpyArray(raster, withChannels);
}

Raster GetRasterFromNumpyArray(void* array) {
    // Tested before the cast and the call, so a null array ends in an exception of its own kind.
    if (!array) throw NullArgument("Attempt to dereference null PyObject");
    return ::GetRasterFromNumpyArray(static_cast<PyObject*>(array));
}

Raster SLIC(const Raster& image, const Raster& second, const glm::vec3& spacing, float compactness, int segments) {
    return ::SLIC(image, second, spacing, compactness, segments);
}

}  // namespace QvBindings
