// Rasters through the exports: scan-line arithmetic and addresses (refused outside the
// raster), the small free functions, type codes checked, and the picture writers refusing
// what is not one picture.
#include <climits>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "hostfixture.h"

namespace {

namespace fs = std::filesystem;

class RasterExportsTest : public ExportHost {
protected:
    static void* Vector(int x, int y, int z) { return CSharp_new_ivec3(x, y, z); }
    static void* Empty(int type, int x, int y, int z) {
        void* size = Vector(x, y, z);
        void* raster = CSharp_Raster_ConstructEmpty__SWIG_0(type, size);
        CSharp_delete_ivec3(size);
        return raster;
    }
    static std::vector<int> Take(void* vector) {
        std::vector<int> v{CSharp_ivec3_x_get(vector), CSharp_ivec3_y_get(vector), CSharp_ivec3_z_get(vector)};
        CSharp_delete_ivec3(vector);
        return v;
    }
};

// Line sizes and addresses: packed and padded strides for widths that do and do not fill a
// 4-byte boundary, and line (y, z) at (z * height + y) strides from the start.
TEST_F(RasterExportsTest, ScanLineArithmetic) {
    struct Case {
        int type, width;
        unsigned packed, aligned;
    };
    const std::vector<Case> cases = {
        {6, 5, 15, 16},   // RGB8: the example
        {0, 5, 5, 8},     // R8
        {0, 8, 8, 8},     // R8 on the boundary
        {7, 3, 18, 20},   // RGB16
        {18, 1, 6, 8},    // RGBHF
        {15, 2, 32, 32},  // RGBAF
    };
    for (const Case& c : cases) {
        void* raster = Empty(c.type, c.width, 3, 2);
        ASSERT_TRUE(CSharp_Raster_Valid(raster)) << c.type;
        EXPECT_EQ(CSharp_Raster_GetScanLineSize(raster), c.packed) << c.type;
        EXPECT_EQ(CSharp_Raster_GetScanLineSizeAligned(raster), c.aligned) << c.type;
        EXPECT_EQ(CSharp_Raster_GetDataSize(raster), c.aligned * 3 * 2) << c.type;
        auto* first = static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(raster, 0, 0));
        auto* plane = static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_0(raster, 0, 1, true));
        auto* last = static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_0(raster, 2, 1, false));
        EXPECT_EQ(plane - first, std::ptrdiff_t(c.aligned * 3)) << c.type;
        EXPECT_EQ(last - first, std::ptrdiff_t(c.packed * 5)) << c.type;
        CSharp_delete_Raster(raster);
    }
    EXPECT_TRUE(TakeReports().empty());
}

// A line outside the raster gives no address (the computed one would lie past the buffer):
// null and an out-of-range report naming the coordinate; so does a raster without voxels.
TEST_F(RasterExportsTest, ScanLineOutsideTheRasterIsRefused) {
    void* raster = Empty(6, 5, 3, 2);
    const std::vector<std::tuple<int, int, const char*>> outside = {
        {3, 0, "y"}, {-1, 0, "y"}, {0, 2, "z"}, {0, -1, "z"}, {INT_MAX, 0, "y"}, {0, INT_MIN, "z"}};
    for (const auto& [y, z, parameter] : outside) {
        EXPECT_EQ(CSharp_Raster_GetScanLinePtr__SWIG_0(raster, y, z, true), nullptr) << y << "," << z;
        auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, "range");
        EXPECT_EQ(reports[0].parameter, parameter);
    }
    CSharp_delete_Raster(raster);

    void* none = CSharp_new_Raster();
    EXPECT_EQ(CSharp_Raster_GetScanLinePtr__SWIG_1(none, 0, 0), nullptr);
    EXPECT_EQ(TakeReports().size(), 1u);
    CSharp_delete_Raster(none);
}

// size is the byte size plus 16; GetMask outside 0..7; GetMaxValue over a box clipped to the
// raster (an empty box gives 0); the bytes per voxel of every type and none outside.
TEST_F(RasterExportsTest, SmallFunctionsOfRasters) {
    void* raster = Empty(0, 1000, 1, 1);
    EXPECT_EQ(CSharp_Raster_size(raster), 1016u);
    EXPECT_EQ(Take(CSharp_Raster_GetMask(8)), (std::vector<int>{-1000, -1000, -1000}));
    EXPECT_EQ(Take(CSharp_Raster_GetMask(5)), (std::vector<int>{1, 0, 1}));
    CSharp_delete_Raster(raster);

    void* image = Empty(0, 4, 4, 2);
    static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(image, 2, 1))[3] = 200;
    static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(image, 0, 0))[0] = 9;
    struct Box {
        std::vector<int> from, to;
        unsigned expected;
    };
    const std::vector<Box> boxes = {
        {{0, 0, 0}, {4, 4, 2}, 200}, {{0, 0, 0}, {3, 4, 2}, 9}, {{1, 1, 1}, {1, 1, 1}, 0},
        {{-5, -5, -5}, {100, 100, 100}, 200}, {{3, 2, 1}, {2, 1, 0}, 0}};
    for (const Box& box : boxes) {
        void* from = Vector(box.from[0], box.from[1], box.from[2]);
        void* to = Vector(box.to[0], box.to[1], box.to[2]);
        EXPECT_EQ(CSharp_GetMaxValue(image, from, to), box.expected);
        CSharp_delete_ivec3(from);
        CSharp_delete_ivec3(to);
    }
    CSharp_delete_Raster(image);

    const unsigned bytes[] = {1, 2, 4, 2, 4, 8, 3, 6, 12, 4, 8, 16, 4, 8, 12, 16, 2, 4, 6, 8};
    for (int type = 0; type < 20; ++type) EXPECT_EQ(CSharp_Raster_GetBytesPerVoxel__SWIG_1(type), bytes[type]);
    EXPECT_EQ(CSharp_Raster_GetBytesPerVoxel__SWIG_1(20), 0u);
    EXPECT_EQ(CSharp_Raster_GetBytesPerVoxel__SWIG_1(-1), 0u);

    // The superpixel stand-in answers an empty raster.
    void* small = Empty(0, 2, 2, 1);
    void* spacing = CSharp_new_vec3(1, 1, 1);
    void* slic = CSharp_SLIC(small, small, spacing, 1.0f, 4);
    EXPECT_FALSE(CSharp_Raster_Valid(slic));
    CSharp_delete_Raster(slic);
    CSharp_delete_vec3(spacing);
    CSharp_delete_Raster(small);
}

// Type codes outside the table are refused before a raster is made or changed; a raster whose
// type was changed to a wider one is no longer valid and its operations give nothing.
TEST_F(RasterExportsTest, TypeCodesAreChecked) {
    void* size = Vector(4, 4, 1);
    EXPECT_EQ(CSharp_Raster_ConstructEmpty__SWIG_0(20, size), nullptr);
    EXPECT_EQ(CSharp_Raster_ConstructEmpty__SWIG_0(-1, size), nullptr);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].parameter, "type");
    CSharp_delete_ivec3(size);

    void* raster = Empty(0, 4, 4, 1);
    CSharp_Raster_SetDataType(raster, 99);
    EXPECT_EQ(CSharp_Raster_GetDataType(raster), 0);
    CSharp_Raster_SetDataType(raster, 11);
    EXPECT_EQ(CSharp_Raster_GetDataType(raster), 11);
    EXPECT_FALSE(CSharp_Raster_Valid(raster));
    EXPECT_EQ(CSharp_Raster_GetScanLinePtr__SWIG_1(raster, 0, 0), nullptr);
    void* converted = CSharp_Raster_ConvertTo8Bit(raster);
    EXPECT_FALSE(CSharp_Raster_Valid(converted));
    CSharp_delete_Raster(converted);
    CSharp_delete_Raster(raster);
}

// A box outside the raster is refused before the raster sees it (no bounds assertion, no
// overflowing corner sum): crop, clear and place report it out of range and change nothing.
TEST_F(RasterExportsTest, BoxesOutsideTheRasterAreRefused) {
    void* raster = Empty(0, 4, 4, 2);
    static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(raster, 1, 1))[1] = 77;
    void* source = Empty(0, 2, 2, 1);
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> outside = {
        {{INT_MIN, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {-1, 1, 1}}, {{3, 0, 0}, {2, 1, 1}},
        {{0, INT_MAX, 0}, {1, INT_MAX, 1}}, {{0, 0, 2}, {1, 1, 1}}};
    for (const auto& [corner, extent] : outside) {
        void* offset = Vector(corner[0], corner[1], corner[2]);
        void* size = Vector(extent[0], extent[1], extent[2]);
        EXPECT_EQ(CSharp_Raster_Crop(raster, offset, size), nullptr);
        CSharp_Raster_Clear(raster, offset, size);
        CSharp_Raster_PlaceResized(raster, source, offset, size);
        auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 3u) << corner[0] << "," << extent[0];
        for (const HostReport& report : reports) EXPECT_EQ(report.parameter, "offset");
        CSharp_delete_ivec3(offset);
        CSharp_delete_ivec3(size);
    }
    void* past = Vector(3, 3, 1);
    CSharp_Raster_Place(raster, source, past);
    EXPECT_EQ(TakeReports().size(), 1u);
    EXPECT_EQ(static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(raster, 1, 1))[1], 77);

    // Inside, the same calls work.
    void* corner = Vector(1, 1, 1);
    void* extent = Vector(2, 2, 1);
    void* cropped = CSharp_Raster_Crop(raster, corner, extent);
    EXPECT_EQ(static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(cropped, 0, 0))[0], 77);
    CSharp_Raster_Place(raster, source, corner);
    EXPECT_EQ(static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(raster, 1, 1))[1], 0);
    EXPECT_TRUE(TakeReports().empty());
    for (void* v : {past, corner, extent}) CSharp_delete_ivec3(v);
    CSharp_delete_Raster(cropped);
    CSharp_delete_Raster(source);
    CSharp_delete_Raster(raster);
}

// The edge of a halving is any int: one below every size pairs every voxel, as none does; one
// above every size pairs none (the difference is taken without overflow).
TEST_F(RasterExportsTest, DownSamplingEdgesAtTheEndsOfInt) {
    void* raster = Empty(0, 4, 4, 4);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y) {
            auto* line = static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(raster, y, z));
            for (int x = 0; x < 4; ++x) line[x] = static_cast<uint8_t>(10 * x + 40 * y + z);
        }
    auto firstVoxel = [&](int x, int y, int z) {
        void* edge = Vector(x, y, z);
        void* half = CSharp_Raster_DownSample2X__SWIG_1(raster, edge);
        const int value = static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(half, 0, 0))[0];
        CSharp_delete_Raster(half);
        CSharp_delete_ivec3(edge);
        return value;
    };
    const int pairedMean = firstVoxel(0, 0, 0);
    EXPECT_EQ(firstVoxel(INT_MIN, INT_MIN, INT_MIN), pairedMean);
    EXPECT_EQ(firstVoxel(INT_MAX, INT_MAX, INT_MAX), 0);  // the first sample alone: voxel (0, 0, 0)
    EXPECT_NE(pairedMean, 0);
    CSharp_delete_Raster(raster);
}

// The encoders and writers take one picture: a raster of depth 2 is refused with the reason
// and no file appears; a picture is written at once without the background flag.
TEST_F(RasterExportsTest, WritersTakeOnePicture) {
    const fs::path folder = fs::path(testing::TempDir()) / ("rasterexports_" + std::to_string(getpid()));
    fs::create_directories(folder);
    void* volume = Empty(0, 4, 4, 2);
    const std::string png = (folder / "volume.png").string();
    EXPECT_FALSE(CSharp_WritePngFile__SWIG_0(volume, png.c_str(), 9, false));
    EXPECT_EQ(CSharp_Raster2PNG(volume), nullptr);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "This function is only for images");
    EXPECT_FALSE(fs::exists(png));
    CSharp_delete_Raster(volume);

    void* picture = Empty(6, 5, 3, 1);
    EXPECT_TRUE(CSharp_WritePngFile__SWIG_0(picture, png.c_str(), 9, false));
    EXPECT_TRUE(fs::is_regular_file(png));
    void* bytes = CSharp_Raster2PNG(picture);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(CSharp_ByteVector_size(bytes), fs::file_size(png));
    EXPECT_EQ(std::string(static_cast<const char*>(CSharp_ByteVector_data(bytes)) + 1, 3), "PNG");
    CSharp_delete_ByteVector(bytes);
    const std::string tif = (folder / "picture.tif").string();
    EXPECT_TRUE(CSharp_WriteTiffFile__SWIG_0(picture, 3, tif.c_str(), false));
    EXPECT_TRUE(fs::is_regular_file(tif));
    EXPECT_FALSE(CSharp_WritePngFile__SWIG_0(picture, png.c_str(), 42, false));
    EXPECT_EQ(TakeReports().at(0).parameter, "location");
    CSharp_delete_Raster(picture);
    fs::remove_all(folder);
}

}  // namespace
