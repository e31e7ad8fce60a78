#pragma once
// The splash screen's picture from the bytes of a PNG file, with libpng: only 8-bit RGB and
// RGBA are taken. No other engine code: the fuzz target builds it alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Rows top-down, each padded to a multiple of 4 bytes; RGBA pixels premultiplied in
// blue-green-red-alpha order, RGB pixels as blue-green-red.
struct SplashImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
};

enum class SplashImageResult { Ok, Unsupported, Damaged };

// Unsupported for anything but 8-bit RGB or RGBA (and pictures over 4096 pixels a side, or
// larger than their compressed bytes can hold);
// Damaged, with libpng's reason in `why`, when the bytes are no whole PNG.
SplashImageResult DecodeSplashImage(const void* data, size_t size, SplashImage& image, std::string* why = nullptr);
