/*
 * Writes one greyscale plane through libtiff, setting all tags first and then the rows from top to
 * bottom, stopping at the first row that fails.
 */
#include "foundation/voxels/tiffwriter.h"

#include <tiffio.h>

#include <algorithm>

namespace TIFFWriter {

bool WriteGrey16Plane(const std::string& path, uint32_t width, uint32_t height, const uint16_t* voxels) {
    if (width == 0 || height == 0 || !voxels) return false;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    // Strips of about 64 KiB: few enough to keep the directory small, small enough to stream.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, 65536 / (2 * width)));
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint16_t*>(voxels + size_t(y) * width), y, 0) == 1;
    TIFFClose(tif);
    return ok;
}

}  // namespace TIFFWriter
