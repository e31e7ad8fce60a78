/*
 * Pins the mapping between a sample type with a channel count and the raster type that stores
 * both. Valid pairs are converted there and back against a written-out table, values outside it
 * must give -1 in both directions, and the display names are compared as text.
 */
#include "voxels/projectsampletypes.h"

#include <gtest/gtest.h>

#include "voxels/raster.h"

// Inside the namespace of the names it tests: a using-directive would reach the files compiled
// after this one in the same unit.
namespace ProjectIO {
namespace {

TEST(ProjectSampleTypesTest, EveryPairMapsToItsRasterTypeAndBack) {
    // Rows are sample types 0-4 and columns are channel counts 1-4, so the column is the count
    // less one: type 1 with 3 channels is table[1][2], RGB16.
    const Raster::DataType table[5][4] = {
        {Raster::R8, Raster::RG8, Raster::RGB8, Raster::RGBA8},
        {Raster::R16, Raster::RG16, Raster::RGB16, Raster::RGBA16},
        {Raster::R32, Raster::RG32, Raster::RGB32, Raster::RGBA32},
        {Raster::RHF, Raster::RGHF, Raster::RGBHF, Raster::RGBAHF},
        {Raster::RF, Raster::RGF, Raster::RGBF, Raster::RGBAF},
    };
    for (int type = 0; type < 5; ++type) {
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(testing::Message() << "type " << type << " channels " << channels);
            const Raster::DataType raster =
                DataTypeAndChannelToRasterType(static_cast<DataType>(type), static_cast<Channels>(channels));
            EXPECT_EQ(raster, table[type][channels - 1]);
            DataType backType;
            Channels backChannels;
            RasterTypeToDataTypeAndChannel(raster, backType, backChannels);
            EXPECT_EQ(backType, type);
            EXPECT_EQ(backChannels, channels);
        }
    }
}

TEST(ProjectSampleTypesTest, ValuesOutsideTheTableGiveMinusOne) {
    // Naming std::pair once lets the list type be deduced. The last two pairs need a check of
    // their own on the channels: in a flat table of four columns, {0, 5} would land on index 4 and
    // {4, -3} on 12, both inside its 20 entries.
    for (auto [type, channels] : {std::pair{5, 1}, {-1, 1}, {0, 0}, {0, 5}, {4, -3}})
        EXPECT_EQ(DataTypeAndChannelToRasterType(static_cast<DataType>(type), static_cast<Channels>(channels)), -1);
    for (int raster : {-1, 20, 1000}) {
        // Starts from valid values, so the -1 results show that the call wrote to both.
        DataType type = UINT16;
        Channels channels = TwoChannels;
        RasterTypeToDataTypeAndChannel(static_cast<Raster::DataType>(raster), type, channels);
        EXPECT_EQ(type, -1);
        EXPECT_EQ(channels, -1);
    }
    // The -1 type has a voxel size of zero.
    EXPECT_EQ(Raster::GetBytesPerVoxel(DataTypeAndChannelToRasterType(UINT8, static_cast<Channels>(5))), 0u);
}

TEST(ProjectSampleTypesTest, DisplayNames) {
    EXPECT_EQ(GetDataTypeAsString(UINT8), "8-Bit");
    EXPECT_EQ(GetDataTypeAsString(UINT16), "16-Bit");
    EXPECT_EQ(GetDataTypeAsString(UINT32), "32-Bit");
    EXPECT_EQ(GetDataTypeAsString(HALF_FLOAT), "Half-Float");
    EXPECT_EQ(GetDataTypeAsString(FLOAT), "Float");
    EXPECT_EQ(GetDataTypeAsString(static_cast<DataType>(5)), "");
    EXPECT_EQ(GetDataTypeAsString(static_cast<DataType>(-1)), "");
}

}  // namespace
}  // namespace ProjectIO
