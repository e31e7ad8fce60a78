// Image encoding and saving decoded by the libraries' own readers: PNG colour types, bit
// depths and byte order, JPEG and TIFF upright, the types JPEG refuses, resampling, and
// writers that leave whole files or none.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <future>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "capture/imageoperations.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"

namespace {

// Every byte of a voxel slot numbered by its place, so rows and channels can be told apart.
Raster Numbered(Raster::DataType type, int width, int height) {
    // One slice deep, so the rows are the lines of slice 0, and GetScanLinePtr(0, 0) is the bottom
    // row of the picture.
    Raster raster = Raster::ConstructEmpty(type, glm::ivec3(width, height, 1));
    const size_t bytes = raster.GetScanLineSize();
    for (int y = 0; y < height; ++y) {
        unsigned char* line = raster.GetScanLinePtr(y, 0);
        // Row 1, byte 2 holds 40 + 6 + 1 = 47. The row step of 40 is no multiple of 3, so in the
        // small pictures used here neighbouring rows share no value, and a flipped or shifted row
        // shows at once. Larger sums wrap at 256.
        for (size_t i = 0; i < bytes; ++i) line[i] = uint8_t(y * 40 + int(i) * 3 + 1);
    }
    return raster;
}

// The rows are in file order, top first. Colour type 0 is a real one (grey), so -1 marks bytes too
// short to hold a header.
struct DecodedPng {
    int colourType = -1;
    int bitDepth = 0;
    std::vector<std::vector<uint8_t>> rows;
};

// Reads the header fields straight from the bytes and the pixels through libpng. No transformation
// is asked for, so the rows come back as the file stores them, 16-bit samples included.
DecodedPng DecodePng(const std::vector<uint8_t>& bytes) {
    DecodedPng out;
    // The header's bit depth and colour type (the 8-byte signature, the chunk's length and
    // type, then width and height).
    if (bytes.size() < 33) return out;
    // Offset 24 is 8 (signature) + 4 (length) + 4 (type) + 4 (width) + 4 (height). The 33 bytes
    // required above also cover the rest of this first chunk and its checksum.
    out.bitDepth = bytes[24];
    out.colourType = bytes[25];
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The read position lives here because the callback below must convert to a plain C function
    // pointer and so cannot capture anything; libpng hands the struct back through its io pointer.
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&bytes, 0};
    // With no error handlers given, libpng reports a failure by jumping back here, so the jump
    // point has to be set before the first read.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.rows.clear();
        return out;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        // png_error does not return, so the copy below runs only when enough bytes are left.
        if (s->at + length > s->bytes->size()) png_error(p, "short");
        std::copy_n(s->bytes->data() + s->at, length, data);
        s->at += length;
    });
    png_read_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The row size and height are known only once png_read_info has read the header.
    out.rows.assign(png_get_image_height(png, info), std::vector<uint8_t>(rowBytes));
    for (auto& row : out.rows) png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

TEST(ImageOperationsTest, PngTakesEachTypesFormatUprightWithSixteenBitsHighByteFirst) {
    struct Case {
        Raster::DataType type;
        // The colour types are PNG's own: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA. RGB16 is
        // expected as 8-bit grey, so only the first 3 x 1 bytes of each of its rows are compared.
        int colourType, bitDepth, bytesPerPixel;
    } const k_cases[] = {
        {Raster::R8, 0, 8, 1},  {Raster::R16, 0, 16, 2},  {Raster::RG8, 4, 8, 2},      {Raster::RG16, 4, 16, 4},
        {Raster::RGB8, 2, 8, 3}, {Raster::RGBA8, 6, 8, 4}, {Raster::RGB16, 0, 8, 1},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(int(c.type));
        const Raster raster = Numbered(c.type, 3, 2);
        const DecodedPng png = DecodePng(Raster2PNG(raster));
        EXPECT_EQ(png.colourType, c.colourType);
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        ASSERT_EQ(png.rows.size(), 2u);
        for (int row = 0; row < 2; ++row) {
            // The file's first row is the raster's last.
            const unsigned char* line = raster.GetScanLinePtr(1 - row, 0);
            for (int i = 0; i < 3 * c.bytesPerPixel; ++i) {
                // The raster holds 16-bit samples low byte first and PNG high byte first; i ^ 1
                // swaps each pair. The file's first row comes from raster bytes 41, 44, 47, 50 and
                // must read 44, 41, 50, 47.
                const int expected = c.bitDepth == 16 ? line[i ^ 1] : line[i];
                ASSERT_EQ(png.rows[size_t(row)][size_t(i)], expected) << "row " << row << " byte " << i;
            }
        }
    }
    EXPECT_TRUE(Raster2PNG(Raster()).empty());
}

struct DecodedJpeg {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
};

// Expects a whole JPEG: the standard error handler ends the process on a fatal error instead of
// returning one.
DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& bytes) {
    DecodedJpeg out;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // Set before jpeg_create_decompress, which already reports its own errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output fields are filled in by jpeg_start_decompress, so they are read only after it.
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.components = info.output_components;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * size_t(out.components));
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row in the tightly packed pixels.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(info.output_scanline) * size_t(out.width) * size_t(out.components);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

Raster TwoRows(Raster::DataType type, int width) {
    // Bottom row (first in memory) dark, top row bright.
    Raster raster = Raster::ConstructEmpty(type, glm::ivec3(width, 2, 1));
    const size_t bytes = raster.GetScanLineSize();
    std::fill_n(raster.GetScanLinePtr(0, 0), bytes, uint8_t(20));
    std::fill_n(raster.GetScanLinePtr(1, 0), bytes, uint8_t(230));
    return raster;
}

TEST(ImageOperationsTest, JpegIsUprightAndRefusesWhatItCannotHold) {
    struct Case {
        Raster::DataType type;
        int components;
    } const k_cases[] = {{Raster::RGB8, 3}, {Raster::RGBA8, 3}, {Raster::R8, 1}};
    for (const Case& c : k_cases) {
        SCOPED_TRACE(int(c.type));
        const DecodedJpeg jpeg = DecodeJpeg(Raster2JPEG(TwoRows(c.type, 3), 100));
        ASSERT_EQ(jpeg.width, 3);
        ASSERT_EQ(jpeg.height, 2);
        EXPECT_EQ(jpeg.components, c.components);
        // The first decoded row is the raster's last (bright) row.
        EXPECT_GT(jpeg.pixels[0], 180);
        // The index is the first sample of the second row: 9 for three components, 3 for grey. The
        // wide margins around 230 and 20 leave room for JPEG's losses.
        EXPECT_LT(jpeg.pixels[size_t(3 * c.components)], 70);
    }
    QvTest::LogRecorder log;
    for (Raster::DataType refused : {Raster::RG16, Raster::RGB16, Raster::RF})
        EXPECT_TRUE(Raster2JPEG(TwoRows(refused, 5), 90).empty()) << int(refused);
    EXPECT_TRUE(log.Contains("JPEG"));
}

// A flat grey of 200 stays 200 under any averaging filter, so the check does not depend on how the
// picture is resampled.
TEST(ImageOperationsTest, ResizeResamplesEightBitPicturesAndZeroesOthers) {
    Raster grey = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 4, 1));
    for (int y = 0; y < 4; ++y) std::fill_n(grey.GetScanLinePtr(y, 0), 4, uint8_t(200));
    const Raster small = Resize(grey, glm::ivec2(3, 2));
    ASSERT_EQ(small.GetSize(), glm::ivec3(3, 2, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(small.GetScanLinePtr(y, 0)[x], 200);

    // The numbered source has no zero byte (its values run from 1 to 188), so zeros in the result
    // cannot have been copied from it.
    const Raster pairs = Resize(Numbered(Raster::RG8, 5, 5), glm::ivec2(7, 3));
    ASSERT_EQ(pairs.GetSize(), glm::ivec3(7, 3, 1));
    EXPECT_EQ(pairs.GetDataType(), Raster::RG8);
    for (int y = 0; y < 3; ++y)
        for (size_t i = 0; i < pairs.GetScanLineSizeAligned(); ++i) ASSERT_EQ(pairs.GetScanLinePtr(y, 0)[i], 0);
    EXPECT_FALSE(Resize(grey, glm::ivec2(0, 5)).Valid());
}

TEST(ImageOperationsTest, TiffCarriesItsSampleLayoutUpright) {
    QvTest::ScratchDir dir;
    struct Case {
        Raster::DataType type;
        int channels, bits;
    } const k_cases[] = {{Raster::RGB8, 3, 8}, {Raster::R16, 1, 16}, {Raster::RGBA8, 4, 8}};
    for (const Case& c : k_cases) {
        SCOPED_TRACE(int(c.type));
        // The type's number in the name gives each case its own file.
        const std::string path = (dir / ("picture" + std::to_string(int(c.type)) + ".tif")).string();
        const Raster raster = Numbered(c.type, 5, 3);
        ASSERT_TRUE(WriteTiffFile(raster, c.channels, path, false));
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t bits = 0, samples = 0;
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(samples, c.channels);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
        // Checked before the rows are compared, since std::equal below takes its length from this
        // buffer alone. RGB8 gives 5 x 3 = 15 bytes, R16 gives 10.
        ASSERT_EQ(row.size(), raster.GetScanLineSize());
        for (uint32_t y = 0; y < 3; ++y) {
            ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
            // No byte swap here, unlike the PNG check: libtiff returns 16-bit samples in the
            // machine's own order.
            EXPECT_TRUE(std::equal(row.begin(), row.end(), raster.GetScanLinePtr(2 - int(y), 0))) << "row " << y;
        }
        TIFFClose(tiff);
    }
}

// Synchronous writes are there when they return; a place that cannot take the file leaves
// nothing, neither the file nor a temporary one; asynchronous writes say when they are done.
TEST(ImageOperationsTest, WritersLeaveWholeFilesOrNone) {
    QvTest::ScratchDir dir;
    const Raster picture = Numbered(Raster::RGB8, 8, 6);
    const std::string png = (dir / "shot.png").string();
    ASSERT_TRUE(WritePngFile(picture, png, KZ::Location::WorkingDir, false));
    // Encoding the same picture again must give the same bytes, so the comparison covers the whole
    // file.
    const std::vector<uint8_t> encoded = Raster2PNG(picture);
    EXPECT_EQ(QvTest::ReadFileBytes(png), std::string(encoded.begin(), encoded.end()));

    QvTest::LogRecorder log;
    // A regular file stands where the path needs a folder, so nothing can be created beneath it.
    const std::string blocked = (dir / "file-not-folder").string();
    QvTest::WriteFileBytes(blocked, "x");
    EXPECT_FALSE(WritePngFile(picture, blocked + "/shot.png", KZ::Location::WorkingDir, false));
    EXPECT_FALSE(WriteJpegFile(picture, blocked + "/shot.jpg", KZ::Location::WorkingDir, 90, false));
    EXPECT_FALSE(WriteTiffFile(picture, 3, blocked + "/shot.tif", false));
    EXPECT_FALSE(WriteJpegFile(Numbered(Raster::RG16, 4, 4), (dir / "refused.jpg").string(), KZ::Location::WorkingDir,
                               90, false));
    // Two channels do not match an RGB8 raster's three, so the write is refused.
    EXPECT_FALSE(WriteTiffFile(Numbered(Raster::RGB8, 4, 4), 2, (dir / "refused.tif").string(), false));
    // Counted before the asynchronous write below, which adds a third file.
    const auto contents = QvTest::FolderContents(dir.Path());
    EXPECT_EQ(contents.size(), 2u) << "only shot.png and the blocking file";

    std::promise<bool> written;
    ASSERT_TRUE(WriteJpegFile(picture, (dir / "later.jpg").string(), KZ::Location::WorkingDir, 90, true,
                              [&written](bool ok) { written.set_value(ok); }));
    // Waiting here also keeps the promise, which the callback holds by reference, alive until the
    // callback has set it.
    EXPECT_TRUE(written.get_future().get());
    const std::string later = QvTest::ReadFileBytes(dir / "later.jpg");
    EXPECT_EQ(DecodeJpeg(std::vector<uint8_t>(later.begin(), later.end())).width, 8);
}

}  // namespace
