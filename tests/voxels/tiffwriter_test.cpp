/*
 * Writes small images through TIFFWriter into a scratch directory, opens them again with OpenTIFF
 * and compares the voxels byte by byte, so writer and reader are checked as a pair. The cases
 * cover a raw 16-bit buffer, Raster planes and stacks in both row orders, and input that has to be
 * refused. Each test owns its ScratchDir and shares no state with the others.
 */
#include "voxels/tiffwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "voxels/raster.h"
#include "voxels/tiffreader.h"
#include "support/testsupport.h"

namespace {

TEST(TIFFWriterTest, PlaneReadsBackVoxelForVoxel) {
    QvTest::ScratchDir dir;
    // An odd width and enough rows for several strips.
    for (const glm::ivec2 size : {glm::ivec2(1, 1), glm::ivec2(37, 2000)}) {
        std::vector<uint16_t> voxels(size_t(size.x) * size.y);
        // The cast wraps modulo 65536: index 0 gives 13, index 8 gives 63365, and index 9 gives
        // 71284, stored as 5748. As 7919 and the width 37 are both odd, no two of the 2000 rows
        // start with the same value, so swapped rows can't go unnoticed.
        for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = uint16_t(i * 7919u + 13u);
        const std::string path = (dir.Path() / "plane.tif").string();
        ASSERT_TRUE(TIFFWriter::WriteGrey16Plane(path, uint32_t(size.x), uint32_t(size.y), voxels.data()));
        // A failed open becomes a default provider, which the Valid() check then reports.
        DataProvider provider = OpenTIFF(path).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetSize(), glm::ivec3(size.x, size.y, 1));
        EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
        const Raster plane = provider.ReadBlock({0, 0, 0}, {size.x, size.y, 1}, 0);
        ASSERT_TRUE(plane.Valid());
        // Rows are compared one at a time, so nothing here relies on scan lines being contiguous
        // in the raster; ASSERT stops at the first bad row.
        for (int y = 0; y < size.y; ++y)
            ASSERT_EQ(std::memcmp(plane.GetScanLinePtr(y, 0), voxels.data() + size_t(y) * size.x, size_t(size.x) * 2), 0)
                << "row " << y << " of " << size.x << "x" << size.y;
    }
}

// Volume planes go out with scan line 0 on top, so the TIFF reader (which fills scan line 0
// from the top row) gives them back as they were; pictures go out bottom scan line on top.
TEST(TIFFWriterTest, RowOrderDecidesWhichScanLineIsTheTopRow) {
    QvTest::ScratchDir dir;
    const glm::ivec3 size(5, 3, 2);
    // Each voxel encodes its own position and is never zero: x=4, y=2, z=1 holds 125.
    Raster raster = Raster::ConstructEmpty(Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(y, z))[x] = uint16_t(1 + x + 10 * y + 100 * z);
    const Raster plane = raster.Crop({0, 0, 0}, {size.x, size.y, 1});
    for (const bool topFirst : {true, false}) {
        SCOPED_TRACE(topFirst ? "scan line 0 on top" : "last scan line on top");
        const TIFFWriter::RowOrder order = topFirst ? TIFFWriter::RowOrder::FirstFirst : TIFFWriter::RowOrder::LastFirst;
        const std::string planePath = (dir.Path() / "plane.tif").string();
        const std::string stackPath = (dir.Path() / "stack.tif").string();
        std::string why;
        ASSERT_TRUE(TIFFWriter::WriteRasterPlane(planePath, plane, 1, &why, order)) << why;
        ASSERT_TRUE(TIFFWriter::WriteRasterStack(stackPath, raster, 1, &why, order)) << why;
        const Raster expected = topFirst ? raster : raster.MirrorY();
        // The plane was cropped from z=0, so its single page is compared with slice 0 of the same
        // expected raster.
        for (const auto& [path, depth] : {std::pair{planePath, 1}, std::pair{stackPath, size.z}}) {
            DataProvider provider = OpenTIFF(path).ValueOr({});
            ASSERT_TRUE(provider.Valid()) << path;
            ASSERT_EQ(provider.GetSize(), glm::ivec3(size.x, size.y, depth)) << path;
            for (int z = 0; z < depth; ++z) {
                const Raster read = provider.ReadBlock({0, 0, z}, {size.x, size.y, 1}, 0);
                ASSERT_TRUE(read.Valid()) << path << " page " << z;
                for (int y = 0; y < size.y; ++y)
                    EXPECT_EQ(std::memcmp(read.GetScanLinePtr(y, 0), expected.GetScanLinePtr(y, z), size_t(size.x) * 2), 0)
                        << path << " page " << z << " row " << y;
            }
        }
    }
}

// The voxel pointer is valid throughout, leaving the absent directory or the zero width as the
// reason for refusal.
TEST(TIFFWriterTest, RefusesWhatCannotBeWritten) {
    QvTest::ScratchDir dir;
    const uint16_t voxel = 1;
    EXPECT_FALSE(TIFFWriter::WriteGrey16Plane((dir.Path() / "missing" / "plane.tif").string(), 1, 1, &voxel));
    EXPECT_FALSE(TIFFWriter::WriteGrey16Plane((dir.Path() / "empty.tif").string(), 0, 1, &voxel));
    // A refused size must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "empty.tif"));
}

}  // namespace
