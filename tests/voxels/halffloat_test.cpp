#include "voxels/halffloat.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/packing.hpp>

namespace {

TEST(HalfFloatTest, EveryHalfWidensExactlyAndNarrowsBack) {
    for (uint32_t bits = 0; bits < 0x10000; ++bits) {
        const uint16_t half = static_cast<uint16_t>(bits);
        const float value = Voxels::HalfToFloat(half);
        const float reference = glm::unpackHalf1x16(half);
        if (std::isnan(reference)) {
            EXPECT_TRUE(std::isnan(value)) << bits;
            continue;
        }
        ASSERT_EQ(value, reference) << bits;
        ASSERT_EQ(Voxels::FloatToHalf(value), half) << bits;
    }
}

TEST(HalfFloatTest, NarrowingRoundsToNearestEven) {
    struct Case {
        float m_value;
        uint16_t m_half;
    };
    const Case cases[] = {
        {1.0f + 0x1p-11f, 0x3c00},          // halfway between 1 and the next half: to even
        {1.0f + 3 * 0x1p-11f, 0x3c02},      // halfway, odd below: up
        {1.0f + 0x1p-11f + 0x1p-20f, 0x3c01},  // just above halfway: up
        {65520.0f, 0x7c00},                  // rounds past the largest half: infinity
        {65519.0f, 0x7bff},
        {1e-8f, 0x0000},                     // below the smallest subnormal
        {0x1p-24f, 0x0001},                  // the smallest subnormal
        {3 * 0x1p-25f, 0x0002},              // halfway between subnormals 1 and 2: to even
        {-2.0f, 0xc000},
        {INFINITY, 0x7c00},
    };
    for (const Case& c : cases) EXPECT_EQ(Voxels::FloatToHalf(c.m_value), c.m_half) << c.m_value;
    EXPECT_EQ(Voxels::FloatToHalf(NAN) & 0x7c00, 0x7c00);
    EXPECT_NE(Voxels::FloatToHalf(NAN) & 0x03ff, 0);
}

}  // namespace
