/*
 * Checks how colour and alpha stops are baked into a raster one texel wide and 255 rows high, four
 * bytes per texel. Position 0 is the last row and positions rise towards row 0. The first test
 * compares fixed rows for given stop lists; the second edits one object step by step, so its later
 * expectations depend on the earlier edits.
 */
#include "volume/renderschemes/transferfunction.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Texel = std::array<int, 4>;

// The raster is held in a local so that the scan line pointer stays valid while the four bytes are
// copied out.
Texel Row(const TransferFunction& tf, int row) {
    const Raster raster = tf.GetRaster();
    const unsigned char* p = raster.GetScanLinePtr(row, 0);
    return {p[0], p[1], p[2], p[3]};
}

TEST(TransferFunction, GoldenRows) {
    const TransferFunction empty;
    EXPECT_EQ(Row(empty, 0), (Texel{0, 0, 0, 0}));  // nothing baked yet
    EXPECT_EQ(empty.GetRaster().GetSize(), glm::ivec3(1, 255, 1));

    // Without colour stops the result is white, and without alpha stops it is opaque.
    TransferFunction none({}, {});
    for (int row : {0, 127, 254}) EXPECT_EQ(Row(none, row), (Texel{255, 255, 255, 255}));

    TransferFunction red({{0.3f, glm::vec3(1, 0, 0)}}, {});
    for (int row : {0, 200, 254}) EXPECT_EQ(Row(red, row), (Texel{255, 0, 0, 255}));

    const TransferFunction ramp({{0.0f, glm::vec3(0)}, {1.0f, glm::vec3(1)}}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_EQ(Row(ramp, 254), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(Row(ramp, 127), (Texel{127, 127, 127, 127}));
    // A row's position is (254 - row) / 255, so row 127 gives 127 and the top row gives 254, just
    // short of the stop at 1.
    EXPECT_EQ(Row(ramp, 0), (Texel{254, 254, 254, 254}));

    // Stops in descending order bake the same ramp and keep their order.
    const TransferFunction reversed({{1.0f, glm::vec3(1)}, {0.0f, glm::vec3(0)}}, {{1.0f, 1.0f}, {0.0f, 0.0f}});
    for (int row = 0; row < 255; ++row) ASSERT_EQ(Row(reversed, row), Row(ramp, row)) << row;
    EXPECT_EQ(reversed.GetColorStops()[0].first, 1.0f);
}

TEST(TransferFunction, EditsBakeAndIgnoreBadIndices) {
    TransferFunction tf({{0.0f, glm::vec3(0, 0, 1)}}, {});
    const Raster before = tf.GetRaster();  // shares the buffer: sees later bakes
    // No position is passed; the new stop is placed at 1.
    tf.AddColorStop(glm::vec3(1, 0, 0));
    ASSERT_EQ(tf.GetColorStops().size(), 2u);
    EXPECT_EQ(tf.GetColorStops()[1].first, 1.0f);
    EXPECT_EQ(before.GetScanLinePtr(0, 0)[0], 254);  // red end at the top row

    // With two colour stops, 2 is the first index past the end; the alpha list is still empty, so
    // both values are out of range there.
    for (int bad : {-1, 2}) {
        tf.RemoveColorStop(bad);
        tf.SetColorStopColor(bad, glm::vec3(0));
        tf.SetAlphaStopValue(bad, 0.0f);
        tf.RemoveAlphaStop(bad);
    }
    EXPECT_EQ(tf.GetColorStops().size(), 2u);
    // The alpha value comes first here and the position second, the reverse of the pairs given to
    // SetStops. An alpha of 0.5 gives 127.5, stored as 127.
    tf.AddAlphaStop(0.5f, 0.0f);
    EXPECT_EQ(Row(tf, 100)[3], 127);
    tf.SetAlphaStopPosition(0, 0.2f);
    // Row 0 now lies beyond the last stop and takes its colour unblended, hence 255 instead of the
    // earlier 254.
    tf.SetColorStopPosition(1, 0.5f);
    EXPECT_EQ(Row(tf, 0), (Texel{255, 0, 0, 127}));
    tf.RemoveColorStop(0);
    EXPECT_EQ(Row(tf, 254), (Texel{255, 0, 0, 127}));
    tf.SetStops({}, {});
    EXPECT_EQ(Row(tf, 254), (Texel{255, 255, 255, 255}));
}

}  // namespace
