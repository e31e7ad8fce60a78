/*
 * Checks a transform that turns points about the z axis and then shifts them by an offset, along
 * with its inverse, its matrix forms and its animations. Offset and rotation can each be set
 * directly or animated; Update advances both on one shared clock in whole milliseconds, and an
 * animation lasts 100 ms. Values that are not finite are refused with a warning and leave the
 * state as it was.
 */
#include "kzframework/kzvrworldtransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>

#include "support/testsupport.h"
#include "support/expectnear.h"

namespace {

using QvTest::LogRecorder;

using QvTest::ExpectNear;

// Overload for matrices beside the imported one; comparing element by element lets a failure name
// its column and row.
void ExpectNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "[" << c << "][" << r << "]";
}

// The signed turn from one angle to another, the short way.
float Turn(float from, float to) { return std::remainder(to - from, 2.0f * glm::pi<float>()); }

TEST(VRWorldTransformTest, RotationAboutZThenOffset) {
    KZ::VRWorldTransform world;
    world.SetRotation(glm::half_pi<float>());
    world.SetOffset({10.0f, 20.0f, 30.0f});
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), and the offset then gives (10, 21, 30).
    // Shifting first would give another point.
    ExpectNear(world.TransformPoint({1.0f, 0.0f, 0.0f}), {10.0f, 21.0f, 30.0f});
    ExpectNear(world.InverseTransformPoint({10.0f, 21.0f, 30.0f}), {1.0f, 0.0f, 0.0f});
    ExpectNear(world.TransformPoint({0.0f, 0.0f, 5.0f}), {10.0f, 20.0f, 35.0f});  // z is the axis

    world.SetPivot({1.0f, 0.0f, 0.0f});
    world.SetCenter({0.0f, 2.0f, 0.0f});
    ExpectNear(world.GetTransformedPivot(), {10.0f, 21.0f, 30.0f});
    // The centre (0, 2, 0) turns to (-2, 0, 0) before the offset is added, hence 8 in x.
    ExpectNear(world.GetTransformedCenter(), {8.0f, 20.0f, 30.0f});
}

TEST(VRWorldTransformTest, MatricesTurnButOnlyTransformMatrixAtPlaces) {
    KZ::VRWorldTransform world;
    const float angle = 0.7f;
    world.SetRotation(angle);
    world.SetOffset({1.0f, 2.0f, 3.0f});
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(4.0f, 0.0f, 0.0f));

    // The offset (1, 2, 3) is set but absent from the expected matrix: TransformMatrix applies the
    // turn alone. TransformMatrixAt below brings the offset in through TransformPoint(p).
    ExpectNear(world.TransformMatrix(m), turn * m);
    ExpectNear(world.InverseTransformMatrix(world.TransformMatrix(m)), m);
    const glm::vec3 p(0.0f, 1.0f, 0.0f);
    ExpectNear(world.TransformMatrixAt(m, p), glm::translate(glm::mat4(1.0f), world.TransformPoint(p)) * turn * m);

    const glm::mat4 head = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.6f));
    world.SetReferenceMatrix(head);
    ExpectNear(world.GetCombinedMatrix(), turn * head);
}

TEST(VRWorldTransformTest, OffsetAnimationStepsAndClampsAtItsEnd) {
    KZ::VRWorldTransform world;
    world.SetOffset({1.0f, 0.0f, 0.0f});
    world.AnimateOffsetTo({11.0f, 0.0f, -10.0f});
    // Steps of 30 ms over 100 ms give 0.3, 0.6 and 0.9; the fourth reaches 120 ms and is held at
    // 1.0 rather than overshooting.
    const float expectedShare[] = {0.3f, 0.6f, 0.9f, 1.0f};
    for (const float share : expectedShare) {
        ASSERT_TRUE(world.IsAnimatingOffset());
        world.Update(0.030f);
        ExpectNear(world.GetOffset(), glm::vec3(1.0f, 0.0f, 0.0f) + share * glm::vec3(10.0f, 0.0f, -10.0f), 1e-4f);
    }
    EXPECT_FALSE(world.IsAnimatingOffset());
    world.SetOffset({5.0f, 5.0f, 5.0f});  // after the end, direct sets hold again
    world.Update(0.030f);
    ExpectNear(world.GetOffset(), {5.0f, 5.0f, 5.0f});
}

TEST(VRWorldTransformTest, RotationAnimationTakesTheShortWayAcrossPi) {
    KZ::VRWorldTransform world;
    world.SetRotation(3.0f);
    world.AnimateRotationTo(-3.0f);
    float previous = world.GetRotation();
    float travelled = 0.0f;
    // The limit of 12 frames, 192 ms in all, keeps a never-ending animation from hanging the test.
    // At 16 ms a frame the end comes in the seventh, at 112 ms.
    for (int frame = 0; frame < 12 && world.IsAnimatingRotation(); ++frame) {
        world.Update(0.016f);
        // Summing the size of each step exposes a detour or a step backwards, which the final
        // angle alone would not show.
        travelled += std::fabs(Turn(previous, world.GetRotation()));
        previous = world.GetRotation();
        // Near +-pi all the way, never through 0.
        EXPECT_GT(std::fabs(world.GetRotation()), 2.99f);
    }
    EXPECT_FALSE(world.IsAnimatingRotation());
    EXPECT_NEAR(world.GetRotation(), -3.0f, 1e-5f);
    EXPECT_NEAR(travelled, 2.0f * glm::pi<float>() - 6.0f, 1e-3f);  // about 0.28
    // The matrices follow the animated angle.
    ExpectNear(world.TransformPoint({1.0f, 0.0f, 0.0f}), {std::cos(-3.0f), std::sin(-3.0f), 0.0f});
}

TEST(VRWorldTransformTest, SubMillisecondFramesAddNothingAndStopHoldsTheValue) {
    KZ::VRWorldTransform world;
    world.AnimateOffsetTo({10.0f, 0.0f, 0.0f});
    // Each 0.5 ms frame is cut to 0 ms and the remainder is not carried over. Otherwise ten of
    // them would make 5 ms and move the offset to 0.5.
    for (int i = 0; i < 10; ++i) world.Update(0.0005f);  // 0 ms each
    ExpectNear(world.GetOffset(), {0.0f, 0.0f, 0.0f});
    world.Update(0.050f);
    ExpectNear(world.GetOffset(), {5.0f, 0.0f, 0.0f});
    world.StopAnimation();
    world.Update(0.050f);
    ExpectNear(world.GetOffset(), {5.0f, 0.0f, 0.0f});
    EXPECT_FALSE(world.IsAnimatingOffset());
}

TEST(VRWorldTransformTest, StartingOneAnimationRestartsTheSharedClock) {
    KZ::VRWorldTransform world;
    world.AnimateOffsetTo({10.0f, 0.0f, 0.0f});
    world.Update(0.080f);
    world.AnimateRotationTo(1.0f);
    world.Update(0.040f);  // 40 ms since the restart: both at 40 %
    // The offset had reached 8 after 80 ms. The restart keeps its start and target, so it falls
    // back to 40 % of the way, 4.
    ExpectNear(world.GetOffset(), {4.0f, 0.0f, 0.0f});
    EXPECT_TRUE(world.IsAnimatingOffset());
    // The angle comes from blending the cosine and sine of both ends and taking atan2, so 40 % of
    // the time gives about 0.391, not 0.4.
    EXPECT_NEAR(world.GetRotation(), std::atan2(0.4f * std::sin(1.0f), 1.0f + 0.4f * (std::cos(1.0f) - 1.0f)), 1e-5f);
}

TEST(VRWorldTransformTest, BadValuesAreRefused) {
    KZ::VRWorldTransform world;
    world.SetRotation(0.5f);
    world.SetOffset({1.0f, 2.0f, 3.0f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LogRecorder log;
    world.SetRotation(nan);
    world.SetOffset({inf, 0.0f, 0.0f});
    world.AnimateRotationTo(inf);
    world.AnimateOffsetTo({0.0f, nan, 0.0f});
    EXPECT_EQ(world.GetRotation(), 0.5f);
    ExpectNear(world.GetOffset(), {1.0f, 2.0f, 3.0f});
    EXPECT_FALSE(world.IsAnimatingOffset());
    EXPECT_FALSE(world.IsAnimatingRotation());
    EXPECT_TRUE(log.Contains("W: World rotation nan refused"));
    EXPECT_TRUE(log.Contains("W: World offset (inf, 0.000000, 0.000000) refused"));

    log.Clear();
    world.AnimateOffsetTo({2.0f, 2.0f, 3.0f});
    world.Update(-1.0f);
    world.Update(1e30f);  // a huge frame saturates the clock instead of overflowing it
    EXPECT_TRUE(log.Contains("W: Frame time"));
    ExpectNear(world.GetOffset(), {2.0f, 2.0f, 3.0f});
    EXPECT_FALSE(world.IsAnimatingOffset());
}

}  // namespace
