#include "volume/octreedriver/blockvaluerange.h"

#include <gtest/gtest.h>

#include <cstring>

#include "voxels/raster.h"

namespace {

// A 20 x 9 x 8 block (cells 3 x 2 x 1 along x, y, z) of zeros with a few set voxels.
Raster ZeroBlock(Raster::DataType type) { return Raster::ConstructEmpty(type, glm::ivec3(20, 9, 8)); }

template <typename T>
void Set(Raster& r, int x, int y, int z, int channels, int channel, T value) {
    std::memcpy(r.GetScanLinePtr(y, z) + (size_t(x) * size_t(channels) + size_t(channel)) * sizeof(T), &value, sizeof(T));
}

glm::vec4 Cell(const BlockValueRange& range, int x, int y, int z) {
    return range.cellMax[(size_t(z) * size_t(range.cellCount.y) + size_t(y)) * size_t(range.cellCount.x) + size_t(x)];
}

// The cells of a block hold the largest value of every voxel a sample inside them
// interpolates: a voxel on a cell's first or last voxel counts for the neighbour too, one in
// a cell's middle only for its own cell.
TEST(BlockValueRange, CellsCoverTheVoxelsTheirSamplesInterpolate) {
    Raster r = ZeroBlock(Raster::R8);
    Set<uint8_t>(r, 8, 3, 2, 1, 0, 255);   // the first voxel of cell x 1: cell x 0 interpolates it too
    Set<uint8_t>(r, 19, 7, 4, 1, 0, 51);   // the last voxel of the partial cell x 2, y 0's last voxel is 7
    Set<uint8_t>(r, 12, 4, 4, 1, 0, 102);  // the middle of cell x 1
    const BlockValueRange range = BlockValueRange::Of(r);
    ASSERT_TRUE(range.IsKnown());
    EXPECT_EQ(range.cellCount, glm::ivec3(3, 2, 1));
    EXPECT_FLOAT_EQ(range.max.x, 1.0f);
    EXPECT_FLOAT_EQ(range.min.x, 0.0f);
    // One channel shows in r, g and b, alpha zero: the texture's swizzle.
    EXPECT_FLOAT_EQ(range.max.y, 1.0f);
    EXPECT_FLOAT_EQ(range.max.w, 0.0f);
    EXPECT_FLOAT_EQ(Cell(range, 0, 0, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(Cell(range, 1, 0, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(Cell(range, 2, 0, 0).x, 0.2f);
    // y 7 is the last voxel of cell y 0: cell y 1 interpolates it as well.
    EXPECT_FLOAT_EQ(Cell(range, 2, 1, 0).x, 0.2f);
    EXPECT_FLOAT_EQ(Cell(range, 1, 1, 0).x, 0.0f);
    EXPECT_FLOAT_EQ(Cell(range, 0, 1, 0).x, 0.0f);
}

// Values in the texture's units: normalised 8- and 16-bit integers, 32-bit integers widened by
// a step of their 16-bit texels, plain floats; channels of two-channel data in r and g.
TEST(BlockValueRange, RangesAreInTheUnitsTheTextureIsSampledIn) {
    {
        Raster r = ZeroBlock(Raster::R16);
        Set<uint16_t>(r, 1, 1, 1, 1, 0, 65535);
        EXPECT_FLOAT_EQ(BlockValueRange::Of(r).max.x, 1.0f);
    }
    {
        Raster r = ZeroBlock(Raster::R32);
        Set<uint32_t>(r, 1, 1, 1, 1, 0, 4294967295u);
        const BlockValueRange range = BlockValueRange::Of(r);
        EXPECT_GT(range.max.x, 1.0f);
        EXPECT_LT(range.min.x, 0.0f);
    }
    {
        Raster r = ZeroBlock(Raster::RF);
        Set<float>(r, 1, 1, 1, 1, 0, -3.5f);
        Set<float>(r, 2, 1, 1, 1, 0, 7.25f);
        const BlockValueRange range = BlockValueRange::Of(r);
        EXPECT_FLOAT_EQ(range.min.x, -3.5f);
        EXPECT_FLOAT_EQ(range.max.x, 7.25f);
    }
    {
        Raster r = ZeroBlock(Raster::RG8);
        for (int z = 0; z < 8; ++z)
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 20; ++x) Set<uint8_t>(r, x, y, z, 2, 0, 255);
        Set<uint8_t>(r, 5, 5, 5, 2, 1, 51);
        const BlockValueRange range = BlockValueRange::Of(r);
        EXPECT_FLOAT_EQ(range.min.x, 1.0f);
        EXPECT_FLOAT_EQ(range.max.y, 0.2f);
        EXPECT_FLOAT_EQ(range.min.y, 0.0f);
        EXPECT_FLOAT_EQ(range.max.z, 0.0f);
        EXPECT_FLOAT_EQ(range.max.w, 0.0f);
    }
}

// Half floats and empty rasters stay unknown: every value may show, no cells.
TEST(BlockValueRange, UnknownRangesLetEverythingShow) {
    for (const Raster& r : {Raster(), ZeroBlock(Raster::RHF)}) {
        const BlockValueRange range = BlockValueRange::Of(r);
        EXPECT_FALSE(range.IsKnown());
        EXPECT_GT(range.max.x, 1e29f);
        EXPECT_LT(range.min.x, -1e29f);
        EXPECT_TRUE(range.cellMax.empty());
    }
}

}  // namespace
