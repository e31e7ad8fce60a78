/*
 * Checks the conversion of points and lengths between a frame and another one given by origin and
 * units. The origin and units passed to ToCustomFrame describe its input, and the result is in the
 * frame's own; FromCustomFrame goes the other way. Points are shifted by half the volume when the
 * origins differ and scaled per axis when the units differ, whereas lengths use one mean scale and
 * no shift. Fixed expected values pin the formulas down, and round trips cover the combinations,
 * zero voxel sizes included.
 */
#include "projectfileio/coordinateframe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ProjectIO::CoordinateFrame;

// `volume` counts voxels, not physical units: 100 voxels of size 0.5 put the corner 50 voxels, or
// 25 units, away from the centre.
CoordinateFrame Frame(CoordinateFrame::Origin origin, CoordinateFrame::Units units, glm::vec3 voxel, glm::vec3 volume) {
    CoordinateFrame frame(voxel, volume);
    frame.SetOrigin(origin);
    frame.SetUnits(units);
    return frame;
}

// The axes are checked without stopping at the first miss, so a failure shows every wrong
// component. The tolerance is absolute and leaves room for float rounding; 0 asks for equality.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The nested loops below run over these two arrays, so a new origin or unit is covered there only
// once it is added here.
constexpr CoordinateFrame::Origin k_origins[] = {CoordinateFrame::Center, CoordinateFrame::BottomLeft};
constexpr CoordinateFrame::Units k_units[] = {CoordinateFrame::Voxels, CoordinateFrame::PhysicalUnits};

TEST(CoordinateFrameTest, ConversionTable) {
    // The z axis differs from x and y in both size and extent, so that a mix-up of axes shows:
    // half the volume is 50 voxels or 25 units in x and y, but 25 voxels or 50 units in z.
    const glm::vec3 voxel(0.5f, 0.5f, 2.0f), volume(100, 100, 50);
    struct Case {
        CoordinateFrame::Origin frameOrigin;
        CoordinateFrame::Units frameUnits;
        glm::vec3 p;
        CoordinateFrame::Origin origin;
        CoordinateFrame::Units units;
        glm::vec3 expected;
    };
    using F = CoordinateFrame;
    const Case cases[] = {
        // Centre voxels -> corner physical: shift by half the volume in voxels, then scale.
        {F::BottomLeft, F::PhysicalUnits, {0, 0, 0}, F::Center, F::Voxels, {25, 25, 50}},
        {F::BottomLeft, F::PhysicalUnits, {10, 10, 10}, F::BottomLeft, F::PhysicalUnits, {10, 10, 10}},
        {F::BottomLeft, F::PhysicalUnits, {10, 10, 10}, F::Center, F::PhysicalUnits, {35, 35, 60}},
        {F::Center, F::PhysicalUnits, {10, 10, 10}, F::BottomLeft, F::PhysicalUnits, {-15, -15, -40}},
        {F::Center, F::PhysicalUnits, {2, 2, 2}, F::BottomLeft, F::Voxels, {-24, -24, -46}},
        // Physical -> voxels: divide, then shift.
        {F::BottomLeft, F::Voxels, {1, 1, 1}, F::Center, F::PhysicalUnits, {52, 52, 25.5f}},
        {F::Center, F::Voxels, {1, 1, 1}, F::BottomLeft, F::PhysicalUnits, {-48, -48, -24.5f}},
        {F::Center, F::Voxels, {1, 1, 1}, F::Center, F::PhysicalUnits, {2, 2, 0.5f}},
        // Equal units in voxels: the voxel size plays no part.
        {F::Center, F::Voxels, {3, 4, 5}, F::BottomLeft, F::Voxels, {-47, -46, -20}},
        {F::BottomLeft, F::Voxels, {3, 4, 5}, F::Center, F::Voxels, {53, 54, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frame " << c.frameOrigin << "/" << c.frameUnits << " from " << c.origin
                                          << "/" << c.units);
        ExpectNear(Frame(c.frameOrigin, c.frameUnits, voxel, volume).ToCustomFrame(c.p, c.origin, c.units), c.expected);
    }
    // The first table row backwards: 25 / 0.5 - 50 = 0 in x and y, and 50 / 2 - 25 = 0 in z.
    ExpectNear(Frame(F::BottomLeft, F::PhysicalUnits, voxel, volume).FromCustomFrame({25, 25, 50}, F::Center, F::Voxels),
               {0, 0, 0});
}

TEST(CoordinateFrameTest, DefaultFrameChangesNothing) {
    // Whatever origin and units are named, the exact input must come back, so a default frame may
    // add neither a shift nor a scale.
    const CoordinateFrame frame;
    for (auto origin : k_origins)
        for (auto units : k_units) {
            ExpectNear(frame.ToCustomFrame({1, -2, 3}, origin, units), {1, -2, 3}, 0.0f);
            ExpectNear(frame.FromCustomFrame({1, -2, 3}, origin, units), {1, -2, 3}, 0.0f);
        }
}

// Every pair of frames, with ordinary, anisotropic and degenerate voxel sizes: from and
// to are inverse, and nothing turns infinite or NaN.
TEST(CoordinateFrameTest, RoundTripsOverAllOriginAndUnitPairs) {
    // A zero size taken literally would divide by zero one way, and the other way would collapse
    // the axis to 0, from which no conversion leads back.
    const glm::vec3 voxelSizes[] = {{1, 1, 1}, {0.5f, 0.25f, 3}, {0, 0, 0}, {0, 2, 0}};
    const glm::vec3 p(12.5f, -3.0f, 40.0f);
    for (const auto& voxel : voxelSizes)
        for (auto o1 : k_origins)
            for (auto u1 : k_units)
                for (auto o2 : k_origins)
                    for (auto u2 : k_units) {
                        SCOPED_TRACE(::testing::Message() << voxel.x << "," << voxel.y << "," << voxel.z << " " << o1
                                                          << u1 << " " << o2 << u2);
                        // For example, voxel {0.5, 0.25, 3} with a centred voxel frame, read as
                        // corner physical: (12.5 + 32) * 0.5 = 22.25, (-3 + 16) * 0.25 = 3.25 and
                        // (40 + 50) * 3 = 270.
                        const CoordinateFrame frame = Frame(o1, u1, voxel, {64, 32, 100});
                        const glm::vec3 there = frame.FromCustomFrame(p, o2, u2);
                        EXPECT_TRUE(std::isfinite(there.x) && std::isfinite(there.y) && std::isfinite(there.z));
                        ExpectNear(frame.ToCustomFrame(there, o2, u2), p);
                        // A length has no position, so this overload takes units but no origin.
                        const float length = frame.FromCustomFrame(2.0f, u2);
                        EXPECT_TRUE(std::isfinite(length));
                        EXPECT_NEAR(frame.ToCustomFrame(length, u2), 2.0f, 1e-5f);
                    }
}

TEST(CoordinateFrameTest, LengthsUseTheMeanVoxelSize) {
    // No units are set here, so the results below also rely on the two-argument constructor
    // choosing physical units: 2 voxels * mean(1, 2, 3) = 4.
    const CoordinateFrame physical({1, 2, 3}, {10, 10, 10});
    EXPECT_FLOAT_EQ(physical.ToCustomFrame(2.0f, CoordinateFrame::Voxels), 4.0f);
    EXPECT_FLOAT_EQ(physical.FromCustomFrame(4.0f, CoordinateFrame::Voxels), 2.0f);
    EXPECT_FLOAT_EQ(physical.ToCustomFrame(2.0f, CoordinateFrame::PhysicalUnits), 2.0f);
    const CoordinateFrame voxels = Frame(CoordinateFrame::Center, CoordinateFrame::Voxels, {1, 2, 3}, {10, 10, 10});
    EXPECT_FLOAT_EQ(voxels.ToCustomFrame(4.0f, CoordinateFrame::PhysicalUnits), 2.0f);
    EXPECT_FLOAT_EQ(voxels.FromCustomFrame(2.0f, CoordinateFrame::PhysicalUnits), 4.0f);
}

TEST(CoordinateFrameTest, ZeroVoxelSizeDoesNotDivideByZero) {
    // An axis without a size counts as one unit per voxel; the other axes keep theirs.
    const CoordinateFrame voxels =
        Frame(CoordinateFrame::Center, CoordinateFrame::Voxels, {0, 2, 0}, {10, 10, 10});
    // The origins agree, so only the scale acts: 3 / 1, 4 / 2 and 5 / 1.
    ExpectNear(voxels.ToCustomFrame({3, 4, 5}, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits), {3, 2, 5});
    // The replacement of zero sizes has to come before the averaging: 4 / (4 / 3) = 3, while the
    // raw sizes 0, 2, 0 would average 2 / 3 and give 6.
    EXPECT_FLOAT_EQ(voxels.ToCustomFrame(4.0f, CoordinateFrame::PhysicalUnits), 3.0f);  // mean of 1, 2, 1
    // Sizes that cancel out measure lengths in voxels.
    const CoordinateFrame cancelling =
        Frame(CoordinateFrame::Center, CoordinateFrame::Voxels, {1, -2, 1}, {10, 10, 10});
    // No single size is zero here, but the mean (1 - 2 + 1) / 3 is, so the mean needs a check of
    // its own besides the one per axis.
    EXPECT_FLOAT_EQ(cancelling.ToCustomFrame(4.0f, CoordinateFrame::PhysicalUnits), 4.0f);
}

}  // namespace
