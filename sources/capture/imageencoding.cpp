// PNG and JPEG encoding into memory, and resampling.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "capture/imageoperations.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace {

// An invalid raster (a failed render) is no picture; a volume is a caller's mistake, of which
// the first slice is taken.
bool IsImage(const Raster& image) {
    if (!image.Valid()) return false;
    const glm::ivec3 size = image.GetSize();
    QVASSERT(size.z == 1, "This function is only for images");
    // A side of zero leaves the encoders and the resampler no pixels to work on, so it counts as
    // no picture.
    return size.x > 0 && size.y > 0 && size.z >= 1;
}

// ---- PNG ----------------------------------------------------------------------------------

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector given to png_set_write_fn. libpng delivers the file in pieces, so
    // each is appended.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng's errors end the encoding through the jump buffer; the message goes to the log.
void PngError(png_structp png, png_const_charp message) {
    Print(LogError, "PNG encoding failed: %s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped and do not stop the encoding.
void PngWarning(png_structp, png_const_charp) {}

struct PngFormat {
    int bitDepth;
    int colourType;
};

// Two-channel rasters are written as grey with alpha, the second channel becoming the alpha. R8
// takes the default.
PngFormat PngFormatOf(Raster::DataType type) {
    switch (type) {
        case Raster::R16: return {16, PNG_COLOR_TYPE_GRAY};
        case Raster::RG8: return {8, PNG_COLOR_TYPE_GRAY_ALPHA};
        case Raster::RG16: return {16, PNG_COLOR_TYPE_GRAY_ALPHA};
        case Raster::RGB8: return {8, PNG_COLOR_TYPE_RGB};
        case Raster::RGBA8: return {8, PNG_COLOR_TYPE_RGBA};
        default: return {8, PNG_COLOR_TYPE_GRAY};
    }
}

// The row table and the output belong to the caller because a longjmp runs no destructors: a
// vector local to this function could leak. After false, bytes may hold the beginning of a file,
// which the caller drops.
bool EncodePng(const Raster& image, std::vector<png_bytep>& rows, std::vector<uint8_t>& bytes) {
    const glm::ivec3 size = image.GetSize();
    const PngFormat format = PngFormatOf(image.GetDataType());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Nothing that changes after this point may live in a local the jump could leave stale.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &bytes, AppendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(size.x), png_uint_32(size.y), format.bitDepth, format.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The raster holds 16-bit samples in the machine's order, PNG most significant first.
    if (format.bitDepth == 16) png_set_swap(png);
    // The row table already turns the picture over, so libpng just walks it from first to last.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG ---------------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: JpegExit gets a pointer to it from libjpeg and casts that back
    // to the whole JpegError.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that this handler does not return; the jump lands at the setjmp in EncodeJpeg,
// which then answers false.
void JpegExit(j_common_ptr common) {
    char message[JMSG_LENGTH_MAX];
    common->err->format_message(common, message);
    Print(LogError, "JPEG encoding failed: %s", message);
    longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1);
}

void JpegSilence(j_common_ptr) {}

// The JPEG input of a raster: RGB8 and R8 as they are, RGBA8 through a row without alpha.
struct JpegInput {
    // Zero marks a raster type JPEG cannot take; Raster2JPEG tests for it before encoding.
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool dropAlpha = false;
};

JpegInput JpegInputOf(Raster::DataType type) {
    switch (type) {
        case Raster::RGB8: return {3, JCS_RGB, false};
        case Raster::RGBA8: return {3, JCS_RGB, true};
        case Raster::R8: return {1, JCS_GRAYSCALE, false};
        default: return {};
    }
}

// Lives in Raster2JPEG, outside the function that calls setjmp, so its contents are still valid
// after a jump and the row vector is destroyed normally. The zeroed info lets
// jpeg_destroy_compress run even if creating the compressor failed.
struct JpegState {
    jpeg_compress_struct info{};
    JpegError error{};
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    std::vector<uint8_t> row;
};

bool EncodeJpeg(const Raster& image, uint8_t quality, const JpegInput& input, JpegState& s) {
    const glm::ivec3 size = image.GetSize();
    // The error handlers and the jump point come before jpeg_create_compress, because creation
    // itself can already report an error.
    s.info.err = jpeg_std_error(&s.error.manager);
    s.error.manager.error_exit = JpegExit;
    s.error.manager.output_message = JpegSilence;
    if (setjmp(s.error.jump)) return false;
    jpeg_create_compress(&s.info);
    // A null buffer with length 0 makes libjpeg allocate the output and enlarge it as needed.
    jpeg_mem_dest(&s.info, &s.buffer, &s.length);
    s.info.image_width = JDIMENSION(size.x);
    s.info.image_height = JDIMENSION(size.y);
    s.info.input_components = input.components;
    s.info.in_color_space = input.space;
    // Reads in_color_space, so that must be set by now. It also sets a default quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&s.info, TRUE);
    s.row.resize(size_t(size.x) * size_t(input.components));
    while (s.info.next_scanline < s.info.image_height) {
        // Rasters are stored bottom row first, JPEG top row first: at height 480, scanline 0 reads
        // row 479 and scanline 479 reads row 0. jpeg_write_scanlines advances next_scanline, which
        // ends the loop.
        const unsigned char* line = image.GetScanLinePtr(size.y - 1 - int(s.info.next_scanline), 0);
        JSAMPROW row = const_cast<JSAMPROW>(line);
        if (input.dropAlpha) {
            // Pixel 2 is copied from bytes 8 to 10 into bytes 6 to 8; its alpha at byte 11 is
            // skipped.
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < 3; ++c) s.row[size_t(x) * 3 + size_t(c)] = line[x * 4 + c];
            row = s.row.data();
        }
        jpeg_write_scanlines(&s.info, &row, 1);
    }
    jpeg_finish_compress(&s.info);
    return true;
}

}  // namespace

std::vector<uint8_t> Raster2JPEG(const Raster& image, uint8_t quality) {
    if (!IsImage(image)) return {};
    const JpegInput input = JpegInputOf(image.GetDataType());
    if (input.components == 0) {
        Print(LogError, "A picture of raster type %d cannot be written as JPEG", int(image.GetDataType()));
        return {};
    }
    JpegState state;
    const bool encoded = EncodeJpeg(image, quality, input, state);
    std::vector<uint8_t> bytes;
    // Copied before the release below, as the encoded bytes are in libjpeg's buffer, not in the
    // vector.
    if (encoded && state.buffer) bytes.assign(state.buffer, state.buffer + state.length);
    jpeg_destroy_compress(&state.info);
    // jpeg_destroy_compress does not release the output of jpeg_mem_dest; that is left to the
    // application.
    free(state.buffer);
    return bytes;
}

std::vector<uint8_t> Raster2PNG(const Raster& image) {
    if (!IsImage(image)) return {};
    const int height = image.GetSize().y;
    std::vector<png_bytep> rows(size_t(height), nullptr);
    for (int i = 0; i < height; ++i) rows[size_t(i)] = const_cast<png_bytep>(image.GetScanLinePtr(height - 1 - i, 0));
    std::vector<uint8_t> bytes;
    if (!EncodePng(image, rows, bytes)) return {};
    return bytes;
}

Raster Resize(const Raster& image, glm::ivec2 size) {
    if (!IsImage(image) || size.x < 1 || size.y < 1) return Raster();
    Raster result = Raster::ConstructEmpty(image.GetDataType(), glm::ivec3(size, 1));
    if (!result.Valid()) return Raster();
    int channels = 0;
    switch (image.GetDataType()) {
        case Raster::R8: channels = 1; break;
        case Raster::RGB8: channels = 3; break;
        case Raster::RGBA8: channels = 4; break;
        default: return result;
    }
    const glm::ivec3 from = image.GetSize();
    // Lines may be padded, so both strides are passed in bytes instead of being derived from the
    // width. The row order is kept, unlike in the encoders, and alpha is resampled like any other
    // channel.
    stbir_resize_uint8(image.GetScanLinePtr(0, 0), from.x, from.y, int(image.GetScanLineSizeAligned()),
                       result.GetScanLinePtr(0, 0), size.x, size.y, int(result.GetScanLineSizeAligned()), channels);
    return result;
}
