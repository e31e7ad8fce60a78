#pragma once
// Reads the window's frame buffer back and writes it as a PNG, so that a test checks what a
// person would see in the window.
#include <epoxy/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace VRTest {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // bottom row first, as OpenGL reads it

    std::vector<int> Pixel(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

inline bool WritePng(const std::filesystem::path& path, const Screenshot& shot) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = shot.height - 1; y >= 0; --y)
        png_write_row(png, shot.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(shot.width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// A PNG written above, decoded again (bottom row first), so checks look at the file itself.
inline Screenshot ReadPng(const std::filesystem::path& path) {
    Screenshot shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return shot;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> topDown(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, topDown.data(), 0, nullptr)) return shot;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    const size_t row = static_cast<size_t>(shot.width) * 4;
    shot.rgba.resize(topDown.size());
    for (int y = 0; y < shot.height; ++y)
        std::copy_n(&topDown[static_cast<size_t>(shot.height - 1 - y) * row], row, &shot.rgba[static_cast<size_t>(y) * row]);
    return shot;
}

// The window's back buffer (where the back ends blit) as pixels, also written to `path`.
inline Screenshot TakeScreenshot(int width, int height, const std::filesystem::path& path) {
    Screenshot shot;
    shot.width = width;
    shot.height = height;
    shot.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
    if (!WritePng(path, shot)) shot.rgba.clear();
    return shot;
}

}  // namespace VRTest
