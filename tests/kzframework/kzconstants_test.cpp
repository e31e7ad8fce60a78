/*
 * Checks a palette of 231 distinct colours in its integer, float and hex forms, then a tilt matrix
 * and a list of named colours.
 */
#include "kzframework/kzconstants.h"

#include <gtest/gtest.h>

#include <set>

TEST(ConstantsTest, IndexedPalette) {
    EXPECT_EQ(GetIndexedColorInt(0), glm::ivec3(255, 255, 255));
    // The index is taken modulo 231, so 231 gives entry 0 and 232 gives entry 1.
    EXPECT_EQ(GetIndexedColorInt(231), glm::ivec3(255, 255, 255));
    EXPECT_EQ(GetIndexedColorInt(232), glm::ivec3(255, 0, 182));
    EXPECT_EQ(GetIndexedColorIntRGBA(1), glm::ivec4(255, 0, 182, 255));
    // The float form keeps the 0 to 255 range.
    EXPECT_EQ(GetIndexedColor(2), glm::vec3(0, 159, 255));
    EXPECT_EQ(GetIndexedColorRGBA(2).a, 255.0f);
    EXPECT_EQ(GetIndexedColorHex(0), "ffffffff");
    EXPECT_EQ(GetIndexedColorHex(1), "ff00b6ff");
    EXPECT_EQ(GetIndexedColorHex(230), "bd7565ff");
    // A negative index wraps through its unsigned 64-bit value: 2^64 - 1 is 15 modulo 231.
    EXPECT_EQ(GetIndexedColorInt(-1), GetIndexedColorInt(15));

    ASSERT_EQ(k_indexColorsR.size(), 231u);
    std::set<std::tuple<int, int, int>> distinct;
    for (size_t i = 0; i < 231; ++i) distinct.insert({k_indexColorsR[i], k_indexColorsG[i], k_indexColorsB[i]});
    EXPECT_EQ(distinct.size(), 231u);
}

TEST(ConstantsTest, TiltAndNamedColours) {
    // w = 0 makes this a direction. The tilt turns -z down by 30 degrees, to y = -sin(30) and z =
    // -cos(30).
    const glm::vec4 tilted = k_tiltMatrix * glm::vec4(0, 0, -1, 0);
    EXPECT_NEAR(tilted.y, -0.5f, 1e-6f);
    EXPECT_NEAR(tilted.z, -0.8660254f, 1e-6f);
    EXPECT_EQ(k_tiltMatrix * glm::vec4(5, 6, 7, 1), k_tiltMatrix * glm::vec4(5, 6, 7, 0));  // no translation
    EXPECT_EQ(glm::mat3(k_tiltMatrix), k_tiltMatrix3);
    uint32_t bits;
    // Compares the exact bits, which a tolerance could not do.
    memcpy(&bits, &k_tiltMatrix3[1][1], 4);
    EXPECT_EQ(bits, 0x3F5DB3D7u);

    ASSERT_EQ(k_colorNames.size(), k_colors.size());
    EXPECT_EQ(k_colorNames[4], "Cyan");
    EXPECT_NEAR(k_colors[0].r, 0.784314f, 1e-6f);
    EXPECT_EQ(k_colors[6].a, 1.0f);
}
