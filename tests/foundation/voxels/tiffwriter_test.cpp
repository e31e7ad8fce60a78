/*
 * Writes 16-bit grey planes, reads them back through OpenTIFF and compares them row by row, then
 * checks that impossible requests return false.
 */
#include "foundation/voxels/tiffwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <glm/vec2.hpp>

#include "foundation/voxels/tiffreader.h"
#include "support/testsupport.h"

namespace {

TEST(TIFFWriterTest, PlaneReadsBackVoxelForVoxel) {
    QvTest::ScratchDir dir;
    // An odd width and enough rows for several strips.
    for (const glm::ivec2 size : {glm::ivec2(1, 1), glm::ivec2(37, 2000)}) {
        std::vector<uint16_t> voxels(size_t(size.x) * size.y);
        // 7919 is odd, so values repeat only after 65536 voxels and a shifted or swapped row shows
        // up.
        for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = uint16_t(i * 7919u + 13u);
        // Both sizes use this path, so the second write has to replace the first file.
        const std::string path = (dir.Path() / "plane.tif").string();
        ASSERT_TRUE(TIFFWriter::WriteGrey16Plane(path, uint32_t(size.x), uint32_t(size.y), voxels.data()));
        DataProvider provider = OpenTIFF(path);
        ASSERT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetSize(), glm::ivec3(size.x, size.y, 1));
        EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
        const Raster plane = provider.ReadBlock({0, 0, 0}, {size.x, size.y, 1}, 0);
        ASSERT_TRUE(plane.Valid());
        for (int y = 0; y < size.y; ++y)
            ASSERT_EQ(std::memcmp(plane.GetScanLinePtr(y, 0), voxels.data() + size_t(y) * size.x, size_t(size.x) * 2), 0)
                << "row " << y << " of " << size.x << "x" << size.y;
    }
}

TEST(TIFFWriterTest, RefusesWhatCannotBeWritten) {
    QvTest::ScratchDir dir;
    const uint16_t voxel = 1;
    // The parent directory does not exist, and the writer is expected to fail rather than create
    // it.
    EXPECT_FALSE(TIFFWriter::WriteGrey16Plane((dir.Path() / "missing" / "plane.tif").string(), 1, 1, &voxel));
    EXPECT_FALSE(TIFFWriter::WriteGrey16Plane((dir.Path() / "empty.tif").string(), 0, 1, &voxel));
    // A width of zero must be refused without leaving a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "empty.tif"));
}

}  // namespace
