/*
 * Pins the colour lookups: a name in its exact case or an exact RGB value gives an id, anything
 * unmatched gives 8, and ids outside the table give black or an empty name.
 */
#include "regions/roimanager/colortables.h"

#include <gtest/gtest.h>

TEST(ColorTables, NamedColoursByNameValueAndId) {
    EXPECT_EQ(GetOnionColorByName("red"), 8);  // case matters
    EXPECT_EQ(GetOnionColorByName("Eraser"), 7);
    EXPECT_EQ(GetOnionColorByName("Unknown"), 8);
    EXPECT_EQ(GetOnionColorByName(""), 8);
    EXPECT_EQ(GetOnionColorByName("Violet"), 6);
    EXPECT_EQ(GetOnionColorByValue({0, 0, 255}), 5);
    EXPECT_EQ(GetOnionColorByValue({1, 2, 3}), 8);
    EXPECT_EQ(GetOnionColorValue(0), glm::ivec3(240, 0, 15));
    EXPECT_EQ(GetOnionColorValue(7), glm::ivec3(0));
    EXPECT_EQ(GetOnionColorValue(-1), glm::ivec3(0));
    EXPECT_EQ(GetOnionColorName(9), "");
    EXPECT_EQ(GetOnionColorName(8), "Unknown");
}
