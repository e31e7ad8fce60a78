#include "application/services/rooms/coresharedroom.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// The shared skybox value carries the floor-and-screen flag in bit 3 (the room's menu joins
// them so): the sky drawn must come back whole, negative ids included.
TEST(SharedRoomTest, SharedSkyValuesSplitIntoSkyAndFlag) {
    const struct {
        int32_t value;
        int32_t sky;
        bool keep;
    } table[] = {{0, 0, false}, {2, 2, false}, {9, 1, true},   {-1, -1, false},
                 {-9, -1, true}, {-2, -2, false}, {-10, -2, true}, {8, 0, true}};
    for (size_t i = 0; i < std::size(table); ++i) {
        int32_t sky = 99;
        bool keep = !table[i].keep;
        SplitSharedSky(table[i].value, sky, keep);
        EXPECT_EQ(sky, table[i].sky) << table[i].value;
        EXPECT_EQ(keep, table[i].keep) << table[i].value;
    }
}

}  // namespace
