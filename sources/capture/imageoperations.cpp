/*
 * Scales 2-D rasters and encodes them as PNG in memory. Raster2PNG first turns away what it cannot
 * encode, then libpng hands its output piece by piece to a callback that appends it to a string.
 * libpng reports errors by a long jump, so the string and the owner of its structures are built
 * before the jump point is set and are released on the way out.
 */
#include "capture/imageoperations.h"

#include <csetjmp>

#include <png.h>

#include "foundation/voxels/raster.h"
#include "kzframework/kzassert.h"

Raster Resize(const Raster& image, int width, int height) {
    if (!image.Valid() || image.GetSize().z != 1 || width < 1 || height < 1) return Raster();
    return image.Resize(glm::ivec3(width, height, 1));
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Must be passed although it does nothing: given no flush function, libpng would use its own,
// which treats the string as a FILE.
void NoFlush(png_structp) {}

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() {
        // Copes with a half-built writer, as when creating the info structure failed.
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// The PNG colour type of a raster type, -1 for one PNG cannot hold.
int PngColourType(Raster::DataType type) {
    switch (type) {
        case Raster::R8: return PNG_COLOR_TYPE_GRAY;
        case Raster::RGB8: return PNG_COLOR_TYPE_RGB;
        case Raster::RGBA8: return PNG_COLOR_TYPE_RGBA;
        default: return -1;
    }
}

}  // namespace

std::string Raster2PNG(const Raster& image) {
    const glm::ivec3 size = image.GetSize();
    // Set once, before the error jump point: a value changed there could be lost by longjmp.
    const int colorType = PngColourType(image.GetDataType());
    if (!image.Valid() || size.z != 1 || size.x < 1 || size.y < 1 || colorType < 0) {
        Print(LogWarning, "Only a 2-D 8-bit grey, RGB or RGBA picture can be encoded as PNG");
        return {};
    }
    std::string bytes;
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!writer.png) return {};
    writer.info = png_create_info_struct(writer.png);
    if (!writer.info) return {};
    // An error in a libpng call below comes back here with a nonzero value, and the partly filled
    // string is dropped.
    if (setjmp(png_jmpbuf(writer.png))) return {};
    png_set_write_fn(writer.png, &bytes, AppendBytes, NoFlush);
    png_set_IHDR(writer.png, writer.info, png_uint_32(size.x), png_uint_32(size.y), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    for (int y = 0; y < size.y; ++y) png_write_row(writer.png, image.GetScanLinePtr(y, 0));
    png_write_end(writer.png, writer.info);
    return bytes;
}
