/*
 * Turns the colour map libtiff holds for the current page into interleaved RGB bytes, one triple
 * per palette index.
 */
#include "voxels/tiffsamples.h"

#include <tiffio.h>

#include <algorithm>

namespace TIFFSamples {

std::vector<uint8_t> Palette(tiff* tif, uint16_t bits) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (bits < 1 || bits > 16 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return {};
    // Each of libtiff's three arrays has 2^bits entries, so 8-bit indices give 256 entries and a
    // table of 768 bytes.
    const size_t count = size_t(1) << bits;
    bool eightBit = true;
    for (const uint16_t* channel : {red, green, blue})
        eightBit = eightBit && std::all_of(channel, channel + count, [](uint16_t v) { return v < 256; });
    const int shift = eightBit ? 0 : 8;
    std::vector<uint8_t> rgb(3 * count);
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i] = uint8_t(red[i] >> shift);
        rgb[3 * i + 1] = uint8_t(green[i] >> shift);
        rgb[3 * i + 2] = uint8_t(blue[i] >> shift);
    }
    return rgb;
}

}  // namespace TIFFSamples
