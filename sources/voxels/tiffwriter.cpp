/*
 * Writes uncompressed, strip-based TIFF files through libtiff, row by row. The 16-bit grey writer
 * goes straight to the target path. The two raster functions only settle the page count and leave
 * the rest to WritePages, which checks the raster, writes a temporary file and renames it over the
 * target. The first row or directory that fails ends the loops, and the handle is closed before
 * the outcome is acted on.
 */
#include "voxels/tiffwriter.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"

namespace TIFFWriter {

// The rows must be packed without padding, as row y starts at voxel y * width. Empty sizes and a
// null pointer are refused before TIFFOpen, whose "w" mode would already have truncated an
// existing file.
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

namespace TIFFWriter {
namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Relies on the order of Raster::DataType: RF and the values after it are stored as IEEE floats,
// the ones before it as unsigned integers.
uint16_t SampleFormatOf(Raster::DataType type) {
    return type >= Raster::RF ? uint16_t(SAMPLEFORMAT_IEEEFP) : uint16_t(SAMPLEFORMAT_UINT);
}

bool WritePages(const std::string& path, const Raster& raster, int channels, int pages, RowOrder order,
                std::string* error) {
    if (!raster.Valid()) return Fail(error, "no voxels to write");
    const glm::ivec3 size = raster.GetSize();
    const size_t bytesPerVoxel = raster.GetBytesPerVoxel();
    if (size.x < 1 || size.y < 1 || pages < 1 || pages > size.z) return Fail(error, "empty image");
    // The voxel's bytes must divide evenly among the channels: 6 bytes in 3 channels give 16-bit
    // samples, while 4 bytes in 3 channels are refused.
    if (channels < 1 || channels > 4 || bytesPerVoxel % size_t(channels) != 0)
        return Fail(error, "channel count " + std::to_string(channels) + " does not fit the voxel format");
    const uint16_t bitsPerSample = uint16_t(bytesPerVoxel * 8 / size_t(channels));

    // A name of our own beside the target, replaced only once the file is whole.
    const std::string temporary = path + ".tmp";
    TIFF* tif = TIFFOpen(temporary.c_str(), "w");
    if (!tif) {
        Print(LogError, "TIFFOpen Error: %s", path.c_str());
        return Fail(error, "cannot create " + temporary + ": " + std::strerror(errno));
    }
    bool ok = true;
    const tmsize_t lineBytes = tmsize_t(bytesPerVoxel) * size.x;
    for (int page = 0; page < pages && ok; ++page) {
        // The tags are set again for each page because TIFFWriteDirectory starts the next page
        // with a fresh directory.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.x));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.y));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SampleFormatOf(raster.GetDataType()));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
        // MinIsBlack accounts for one sample per pixel, so the others have to be declared as extra
        // samples: 3 channels give 2 of them.
        if (channels > 1) {
            std::vector<uint16_t> extra(size_t(channels - 1), uint16_t(EXTRASAMPLE_UNSPECIFIED));
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
        }
        // A line of 3000 bytes gives strips of 21 rows; a line above 64 KiB divides to 0 and is
        // raised to one row.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, uint32_t(65536 / std::max<tmsize_t>(lineBytes, 1))));
        if (pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        }
        std::vector<unsigned char> line(static_cast<size_t>(lineBytes));
        for (int row = 0; row < size.y && ok; ++row) {
            const int scanLine = order == RowOrder::LastFirst ? size.y - 1 - row : row;
            // TIFFWriteScanline takes a non-const buffer, so it gets a copy and the raster stays
            // untouched.
            std::memcpy(line.data(), raster.GetScanLinePtr(scanLine, page), line.size());
            ok = TIFFWriteScanline(tif, line.data(), uint32_t(row), 0) == 1;
        }
        // A single page needs no call here, since TIFFClose writes the directory still pending.
        if (ok && pages > 1) ok = TIFFWriteDirectory(tif) == 1;
    }
    // Closing flushes what libtiff still buffers, so it has to come before the rename; the
    // temporary file is also removed only after its handle is gone.
    TIFFClose(tif);
    std::error_code ec;
    if (!ok) {
        std::filesystem::remove(temporary, ec);
        return Fail(error, "cannot write " + path);
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return Fail(error, "cannot replace " + path + ": " + ec.message());
    }
    return true;
}

}  // namespace

bool WriteRasterPlane(const std::string& path, const Raster& raster, int channels, std::string* error,
                      RowOrder order) {
    // An invalid raster passes this check on purpose of order: WritePages refuses it first thing,
    // with its own reason.
    if (raster.Valid() && raster.GetSize().z != 1) return Fail(error, "This function is only for images");
    return WritePages(path, raster, channels, 1, order, error);
}

bool WriteRasterStack(const std::string& path, const Raster& raster, int channels, std::string* error,
                      RowOrder order) {
    // The 0 for an invalid raster only avoids asking for its size; WritePages tests validity
    // before it looks at the page count.
    return WritePages(path, raster, channels, raster.Valid() ? raster.GetSize().z : 0, order, error);
}

}  // namespace TIFFWriter
