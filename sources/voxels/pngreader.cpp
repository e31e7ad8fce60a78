/*
 * Turns PNG files into planes of a voxel stack. OpenPNGs gives the paths to a PNGReader, whose
 * ReadPNG decodes one file with libpng into a description holding header values and pixels.
 * Matches compares it with the stack's first file, and Read copies its rows into a raster,
 * expanding palettes and low grey depths there. Errors inside libpng jump back into ReadPNG, which
 * frees the decoder, closes the file and returns just the reason.
 */
#include "voxels/pngreader.h"

#include <png.h>

#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kzframework/kzassert.h"

namespace {

// Decoded images above this size are taken as damaged headers, not as data.
constexpr uint64_t k_maxPngDecodedBytes = uint64_t(4) << 30;

struct PNGErrorTarget {
    const std::string* path;
    std::string* failure;
};

// libpng requires that an error handler does not return, hence the jump to the setjmp in ReadPNG.
// The message is stored first, because m_failure is built from it afterwards.
void OnPNGError(png_structp png, png_const_charp message) {
    const auto* target = static_cast<const PNGErrorTarget*>(png_get_error_ptr(png));
    if (target) {
        Print(LogWarning, "PNG file %s cannot be decoded: %s", target->path->c_str(), message);
        *target->failure = message;
    }
    png_longjmp(png, 1);
}

void OnPNGWarning(png_structp, png_const_charp) {}

}  // namespace

PNGReader::Description PNGReader::ReadPNG(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        QVWARN("Could not open PNG file %s", path.c_str());
        Description refused;
        refused.m_failure = std::string("the file cannot be opened: ") + std::strerror(errno);
        return refused;
    }
    // With an error code a failed size query does not throw past the open file. It yields the
    // largest value instead, so the ratio test below passes and just the fixed limit applies.
    std::error_code sizeError;
    const uint64_t fileBytes = std::filesystem::file_size(path, sizeError);
    // Everything with a destructor lives before setjmp: libpng's errors jump back here.
    Description d;
    std::string failure;
    PNGErrorTarget target{&path, &failure};
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &target, OnPNGError, OnPNGWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        Description refused;
        refused.m_failure = "no memory for its decoder";
        return refused;
    }
    // png, info and file survive the jump because they are set before setjmp and left alone while
    // decoding. A fresh description is returned, so nothing of a half-filled d gets out.
    if (setjmp(png_jmpbuf(png))) {
        const bool cut = feof(file);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        Description refused;
        refused.m_failure = cut ? "the file ends before its image data do (it is cut short)"
                                : "it cannot be decoded as PNG: " + failure;
        return refused;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    d.m_width = png_get_image_width(png, info);
    d.m_height = png_get_image_height(png, info);
    d.m_bitDepth = png_get_bit_depth(png, info);
    d.m_colorType = png_get_color_type(png, info);
    d.m_fileChannels = png_get_channels(png, info);
    d.m_channelCount = d.m_fileChannels;
    // libpng reports one channel here, the index. Read expands indices to colours, so the stack
    // sees three channels while m_pixels keeps one byte per pixel.
    if (d.m_colorType & PNG_COLOR_MASK_PALETTE) {
        d.m_channelCount = d.m_fileChannels = 3;
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) && palette)
            for (int i = 0; i < count; ++i)
                d.m_palette.insert(d.m_palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
    }
    d.m_dataType = d.m_bitDepth == 16 ? ProjectIO::UINT16 : ProjectIO::UINT8;

    // Samples below 8 bits become one byte each; 16-bit samples come most significant byte
    // first in the file and go little-endian into voxels.
    if (d.m_bitDepth < 8) png_set_packing(png);
    if (d.m_bitDepth == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    // Transformations must be requested before this call and the row size read after it: a 1-bit
    // grey row of 10 pixels takes 2 bytes in the file but 10 once unpacked.
    png_read_update_info(png, info);
    d.m_rowBytes = png_get_rowbytes(png, info);
    // Deflate shrinks data at most about 1032 times: more pixels than that is a damaged header.
    const uint64_t decodedBytes = static_cast<uint64_t>(d.m_rowBytes) * d.m_height;
    // Tested before the buffer is allocated. A file of 100,000 bytes may claim about 110 million
    // decoded bytes; png_error then leaves through the same jump as libpng's own errors.
    if (decodedBytes > k_maxPngDecodedBytes || (fileBytes && decodedBytes / 1100 > fileBytes))
        png_error(png, "the image size cannot come from a file this small");
    d.m_pixels.resize(d.m_rowBytes * d.m_height);
    rows.resize(d.m_height);
    for (uint32_t y = 0; y < d.m_height; ++y) rows[y] = d.m_pixels.data() + y * d.m_rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return d;
}

// Compares the stored sample type, not the bit depth: a 4-bit grey file fits an 8-bit grey stack,
// and an 8-bit palette file fits an 8-bit RGB one.
bool PNGReader::Matches(const Description& d, const Description& first, const std::string& path) {
    if (d.m_width == first.m_width && d.m_height == first.m_height && d.m_dataType == first.m_dataType &&
        d.m_channelCount == first.m_channelCount)
        return true;
    QVWARN("PNG file %s (%ux%u, %d channels, %d bits) does not match the first file of the stack (%ux%u, %d "
           "channels, %d bits)",
           path.c_str(), d.m_width, d.m_height, d.m_channelCount, d.m_bitDepth, first.m_width, first.m_height,
           first.m_channelCount, first.m_bitDepth);
    return false;
}

std::string PNGReader::Describe(const Description& d) {
    return std::to_string(d.m_width) + " x " + std::to_string(d.m_height) + " pixels of " +
           std::to_string(d.m_channelCount) + " channel(s) at " + std::to_string(d.m_dataType == ProjectIO::UINT16 ? 16 : 8) +
           " bits";
}

void PNGReader::ReportArbitraryRead() { QVASSERT(false, "Reading arbitrary block from tiff not supported"); }

void PNGReader::Read(Raster& target, const Description& d) {
    const size_t voxelBytes = target.GetBytesPerVoxel();
    const size_t paletteCount = d.m_palette.size() / 3;
    const bool palette = d.m_colorType & PNG_COLOR_MASK_PALETTE;
    const bool lowGrey = !palette && d.m_bitDepth < 8;
    // Stretches grey values to 0..255: the factor is 255 for 1 bit, 85 for 2 and 17 for 4, so a
    // 4-bit 15 becomes 255. Palette samples are indices and must not be scaled.
    const uint8_t scale = lowGrey ? static_cast<uint8_t>(255 / ((1 << d.m_bitDepth) - 1)) : 1;
    for (uint32_t y = 0; y < d.m_height; ++y) {
        const uint8_t* source = d.m_pixels.data() + y * d.m_rowBytes;
        uint8_t* destination = target.GetScanLinePtr(static_cast<int>(y), 0);
        if (palette) {
            // An index beyond the palette (a damaged file) reads as black.
            for (uint32_t x = 0; x < d.m_width; ++x)
                if (source[x] < paletteCount) memcpy(destination + 3 * x, &d.m_palette[3 * size_t(source[x])], 3);
        } else if (lowGrey) {
            for (uint32_t x = 0; x < d.m_width; ++x) destination[x] = static_cast<uint8_t>(source[x] * scale);
        } else {
            // The smaller size bounds the copy by both the decoded row and the target's voxels;
            // line padding is not written.
            memcpy(destination, source, std::min(d.m_rowBytes, d.m_width * voxelBytes));
        }
    }
}

KZ::Result<DataProvider> OpenPNGs(std::vector<std::string> paths) {
    auto reader = std::make_shared<PNGReader>();
    if (KZ::Status opened = reader->OpenFiles(paths); !opened.IsOk()) {
        QVWARN("Could not open the PNG stack starting with %s", paths.empty() ? "(no file)" : paths.front().c_str());
        return opened;
    }
    return DataProvider(reader);
}
