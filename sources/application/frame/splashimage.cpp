#include "application/frame/splashimage.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct Reader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    char why[200] = {};
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->offset) png_error(png, "the file ends early");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

// libpng's errors end the decode through its jump buffer; the reason is kept.
void OnError(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    if (reader) std::snprintf(reader->why, sizeof(reader->why), "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// The rows of the picture as they come, or false on an error. Kept apart from any object with
// a destructor between the jump buffer and the calls that may jump to it.
bool ReadRows(png_structp png, png_infop info, Reader& reader, uint32_t& width, uint32_t& height, int& depth,
              int& colourType, std::vector<uint8_t>& rows, size_t& rowBytes, bool& supported) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    depth = png_get_bit_depth(png, info);
    colourType = png_get_color_type(png, info);
    supported = depth == 8 && (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGBA);
    if (!supported) return true;
    rowBytes = png_get_rowbytes(png, info);
    const size_t bpp = colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    // A picture too large for a splash is refused before anything is allocated, and so is one
    // larger than its compressed bytes can hold (deflate packs at most about 1032 to 1).
    const size_t pixels = rowBytes * static_cast<size_t>(height);
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || rowBytes != width * bpp ||
        pixels > reader.size * 1100 + 4096) {
        supported = false;
        return true;
    }
    // Interlaced pictures come in seven passes over the same rows.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rows.resize(rowBytes * height);
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y) png_read_row(png, rows.data() + rowBytes * y, nullptr);
    return true;
}

}  // namespace

SplashImageResult DecodeSplashImage(const void* data, size_t size, SplashImage& image, std::string* why) {
    image = SplashImage();
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
        if (why) *why = "not a PNG file";
        return SplashImageResult::Damaged;
    }
    Reader reader;
    reader.data = static_cast<const uint8_t*>(data);
    reader.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
    if (!png) return SplashImageResult::Damaged;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return SplashImageResult::Damaged;
    }
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    std::vector<uint8_t> rows;
    size_t rowBytes = 0;
    bool supported = false;
    const bool read = ReadRows(png, info, reader, width, height, depth, colourType, rows, rowBytes, supported);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) {
        if (why) *why = reader.why;
        return SplashImageResult::Damaged;
    }
    if (!supported) return SplashImageResult::Unsupported;

    const int bpp = colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.bytesPerPixel = bpp;
    // 24-bit rows padded to 4 bytes, as a bitmap's rows are.
    image.stride = (static_cast<size_t>(width) * bpp + 3) & ~size_t(3);
    image.pixels.assign(image.stride * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = rows.data() + rowBytes * y;
        uint8_t* out = image.pixels.data() + image.stride * y;
        for (uint32_t x = 0; x < width; ++x, in += bpp, out += bpp) {
            if (bpp == 4) {
                const unsigned a = in[3];
                out[0] = static_cast<uint8_t>(in[2] * a / 255);
                out[1] = static_cast<uint8_t>(in[1] * a / 255);
                out[2] = static_cast<uint8_t>(in[0] * a / 255);
                out[3] = static_cast<uint8_t>(a);
            } else {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    }
    return SplashImageResult::Ok;
}
