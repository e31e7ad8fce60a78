/*
 * Each writer takes a path and raw sample bytes, opens the file itself, writes it in one call and
 * returns false if the file cannot be opened. They share no state, so tests may call them in any
 * order. For TIFF, a TiffPage carries the tags and the bytes together: MakePage fills one with
 * computed samples, a test may then change its fields, and WriteTiff turns a list of them into the
 * pages of one file. The PNG and JPEG writers take size, format and bytes as plain arguments.
 */
#pragma once
// Writers of the image files the reader tests open: TIFF pages through libtiff, PNG
// through libpng and JPEG through libjpeg, from voxel bytes the tests choose.
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace QvTest {

// One page as WriteTiff needs it. The defaults describe uncompressed 8-bit grey in strips, so a
// test sets only what it is about. The size fields and data must agree: a strip page of 4 x 3
// pixels with 3 samples of 16 bits needs 4 * 3 * 3 * 2 = 72 bytes.
struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 8;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extraSamples = 0;      // the last ones; the first of them is unassociated alpha
    std::vector<uint16_t> extraKinds;  // the ExtraSamples values, when not the above
    float xResolution = 0.0f;       // XResolution and YResolution; 0 writes neither
    float yResolution = 0.0f;
    uint16_t resolutionUnit = 0;    // ResolutionUnit; 0 writes none
    uint32_t tile = 0;              // tile edge (multiple of 16); 0 writes strips
    uint32_t rowsPerStrip = 0;      // 0: libtiff's default
    uint16_t compression = COMPRESSION_NONE;
    std::string description;        // ImageDescription; empty writes none
    uint16_t orientation = 0;       // Orientation tag; 0 writes none
    std::vector<uint8_t> data;      // rows top to bottom, samples interleaved, native order
    bool bigEndian = false;         // the file's byte order (of the first page: one per file)
    uint16_t fillOrder = 0;         // FillOrder tag; 0 writes none
};

// A page whose sample of pixel i, channel c is a value derived from (seed, i, c).
inline TiffPage MakePage(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, int seed,
                         uint16_t sampleFormat = SAMPLEFORMAT_UINT) {
    TiffPage page;
    page.width = width;
    page.height = height;
    page.samples = samples;
    page.bits = bits;
    page.sampleFormat = sampleFormat;
    // Whole bytes per sample, so bits has to be 8, 16, 24 or 32 here, and 32 for floating point.
    // One-bit pages get no data from this function; the caller fills them.
    const size_t bytes = bits / 8;
    page.data.resize(size_t(width) * height * samples * bytes);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        for (size_t c = 0; c < samples; ++c) {
            // Unsigned arithmetic, so large seeds wrap instead of overflowing. Seed 1, pixel 2,
            // channel 1 gives 1000003 + 15838 + 104729 = 1120570, stored as 58 in 8 bits and as
            // 6458 in 16 bits.
            const uint32_t v = uint32_t(seed * 1000003u + i * 7919u + c * 104729u);
            uint8_t* sample = page.data.data() + (i * samples + c) * bytes;
            if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
                // Halves below 50000 are exact in a float, so a test can compare for equality;
                // 1120570 becomes 20570 * 0.5 = 10285.
                const float f = float(v % 100000) * 0.5f;
                memcpy(sample, &f, 4);
            } else {
                memcpy(sample, &v, bytes);  // little-endian host: the low bytes
            }
        }
    }
    return page;
}

inline bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages) {
    // The mode letter sets the byte order of the file. The samples stay in native order in either
    // case, as libtiff swaps them while writing.
    TIFF* tif = TIFFOpen(path.c_str(), !pages.empty() && pages.front().bigEndian ? "wb" : "wl");
    if (!tif) return false;
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        // Only the colour samples count: 4 samples with 1 extra are RGB, 2 with 1 extra are grey.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     p.samples - p.extraSamples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        if (p.extraSamples) {
            std::vector<uint16_t> kinds(p.extraSamples, uint16_t(EXTRASAMPLE_UNSPECIFIED));
            kinds[0] = EXTRASAMPLE_UNASSALPHA;
            // The list replaces the default kinds entirely and needs at least extraSamples
            // entries, since libtiff reads that many from the pointer.
            if (!p.extraKinds.empty()) kinds = p.extraKinds;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, p.extraSamples, kinds.data());
        }
        // xResolution decides for both tags; a yResolution set without it is not written.
        if (p.xResolution > 0.0f) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xResolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yResolution);
        }
        if (p.resolutionUnit) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
        if (!p.description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
        if (p.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
        if (p.fillOrder) TIFFSetField(tif, TIFFTAG_FILLORDER, p.fillOrder);
        const size_t pixelBytes = size_t(p.samples) * (p.bits == 1 ? 1 : p.bits / 8);
        if (p.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
            // TIFFTileSize works from the tags set so far, so the tile edge, samples and bits must
            // come first.
            std::vector<uint8_t> tile(TIFFTileSize(tif));
            for (uint32_t ty = 0; ty < p.height; ty += p.tile) {
                for (uint32_t tx = 0; tx < p.width; tx += p.tile) {
                    // Tiles at the right and bottom may reach past the image. Clearing the buffer
                    // keeps pixels of the previous tile out of that part: with width 20 and tile
                    // 16, the second tile copies 4 columns and leaves 12 zero.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < p.tile && ty + y < p.height; ++y)
                        for (uint32_t x = 0; x < p.tile && tx + x < p.width; ++x)
                            memcpy(tile.data() + (size_t(y) * p.tile + x) * pixelBytes,
                                   p.data.data() + (size_t(ty + y) * p.width + tx + x) * pixelBytes, pixelBytes);
                    if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) < 0) return TIFFClose(tif), false;
                }
            }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
            // Rows are padded to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2 bytes. The
            // page's data must use the same padding.
            const size_t rowBytes = (size_t(p.width) * p.samples * p.bits + 7) / 8;
            std::vector<uint8_t> row(rowBytes);
            for (uint32_t y = 0; y < p.height; ++y) {
                // libtiff may swap bytes inside the buffer it is given, so it gets a copy and the
                // const page stays as it was.
                memcpy(row.data(), p.data.data() + y * rowBytes, rowBytes);
                if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) return TIFFClose(tif), false;
            }
        }
        // Ends this page and starts an empty set of tags, which is why the loop sets them all
        // again for the next one.
        if (!TIFFWriteDirectory(tif)) return TIFFClose(tif), false;
    }
    TIFFClose(tif);
    return true;
}

// Rows as libpng expects them (16-bit samples most significant byte first).
inline bool WritePng(const std::string& path, uint32_t width, uint32_t height, int colorType, int bitDepth,
                     const std::vector<uint8_t>& rows, const std::vector<png_color>& palette = {}) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must stand before the calls that write.
    // The branch then frees both structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // pixels.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    // Rows follow each other without gaps at this length, for example 5 RGB pixels of 8 bits in 15
    // bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

// Takes 1 component as grey and otherwise expects RGB, packed without row padding. JPEG is lossy
// even at quality 100, so readers of the file should compare with a tolerance.
inline bool WriteJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
                      const std::vector<uint8_t>& pixels, int quality = 100) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it is set before this call, and the quality after
    // it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(file);
    return true;
}

}  // namespace QvTest
