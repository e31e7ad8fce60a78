#pragma once
// Small PNG files written with libpng for the splash tests.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SplashTest {

inline void Append(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// `samples` row after row, as libpng takes them for the colour type and depth (16-bit samples
// big-endian); a palette picture gets two entries.
inline std::string Png(int width, int height, int colourType, int depth, const std::vector<uint8_t>& samples) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 0, 0}};
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    const size_t rowBytes = samples.size() / static_cast<size_t>(height);
    for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + rowBytes * static_cast<size_t>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace SplashTest
