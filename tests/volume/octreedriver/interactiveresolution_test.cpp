#include "volume/octreedriver/interactiveresolution.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using Clock = InteractiveResolution::Clock;

// A view turned `degrees` around the vertical.
glm::mat4 View(float degrees) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 0, 1)); }

// Draws of a view turning one degree a frame, `periodMs` apart; the scale of each.
struct Motion {
    InteractiveResolution resolution;
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    float angle = 0.0f;

    float Turn(double periodMs) {
        angle += 1.0f;
        return Step(periodMs);
    }
    float Still(double periodMs) { return Step(periodMs); }
    float Step(double periodMs) {
        now += std::chrono::microseconds(int64_t(periodMs * 1000.0));
        return resolution.Choose(View(angle), now);
    }
};

TEST(InteractiveResolution, AStillViewIsFullSizeAndASlowMotionGoesDownToTheSmallestLevel) {
    Motion m;
    EXPECT_EQ(m.Still(0.0), 1.0f) << "the first draw has nothing to compare with";
    EXPECT_EQ(m.Still(400.0), 1.0f);
    // The still frame took 4.5 target periods: the motion starts well down.
    float scale = m.Turn(450.0);
    EXPECT_LT(scale, 0.5f);
    EXPECT_TRUE(m.resolution.IsMoving());
    for (int i = 0; i < 6; ++i) scale = m.Turn(300.0);
    EXPECT_EQ(scale, InteractiveResolution::k_levels[InteractiveResolution::k_levelCount - 1]);
    // The view stops: the next frame is full size at once, however slow the last ones were.
    EXPECT_EQ(m.Still(300.0), 1.0f);
    EXPECT_FALSE(m.resolution.IsMoving());
    EXPECT_EQ(m.Still(300.0), 1.0f);
}

// A still frame many target periods long (a dense volume cast at full size) starts the motion
// at the level whose pixels fit the period, down to the smallest; still frames after it that
// only composited the kept picture do not hide what a cast costs.
TEST(InteractiveResolution, AMotionStartsAtTheLevelTheStillFramesPeriodCallsFor) {
    struct Case {
        double stillMs;
        int level;
    } cases[] = {{90.0, 0}, {150.0, 2}, {300.0, 3}, {500.0, 4}, {1000.0, 5}, {3000.0, 6}};
    for (const Case& c : cases) {
        Motion m;
        m.Still(0.0);
        m.Still(c.stillMs);
        EXPECT_EQ(m.Turn(c.stillMs), InteractiveResolution::k_levels[c.level]) << c.stillMs;

        Motion reused;
        reused.Still(0.0);
        reused.Still(c.stillMs);
        for (int i = 0; i < 3; ++i) {
            reused.Still(c.stillMs);
            reused.resolution.SetLastDrawReused();
            reused.Still(40.0);
            reused.resolution.SetLastDrawReused();
        }
        EXPECT_EQ(reused.Turn(40.0), InteractiveResolution::k_levels[c.level]) << c.stillMs << " after reuse";
    }
}

TEST(InteractiveResolution, TheLevelFollowsTheFramePeriod) {
    Motion m;
    m.Still(0.0);
    m.Still(50.0);
    // Quick still frames: the motion starts at full size and stays there while quick.
    EXPECT_EQ(m.Turn(50.0), 1.0f);
    EXPECT_EQ(m.Turn(30.0), 1.0f);
    // Slow: one level down per frame (two when far too slow), never below the last level.
    EXPECT_EQ(m.Turn(150.0), InteractiveResolution::k_levels[1]);
    EXPECT_EQ(m.Turn(300.0), InteractiveResolution::k_levels[3]);
    // Within the target: the level holds; well within it: one level up per frame.
    EXPECT_EQ(m.Turn(90.0), InteractiveResolution::k_levels[3]);
    EXPECT_EQ(m.Turn(20.0), InteractiveResolution::k_levels[2]);
    EXPECT_EQ(m.Turn(20.0), InteractiveResolution::k_levels[1]);
    // A pause and a new motion start from the level the last motion reached.
    EXPECT_EQ(m.Still(500.0), 1.0f);
    EXPECT_EQ(m.Turn(50.0), InteractiveResolution::k_levels[1]);
    // Frames more than a second apart are no motion to measure: the level stays.
    EXPECT_EQ(m.Turn(5000.0), InteractiveResolution::k_levels[1]);
}

TEST(InteractiveResolution, WithoutATargetEveryFrameIsFullSize) {
    Motion m;
    m.resolution.SetTargetFrameMs(0.0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.Turn(1000.0 / 2.0), 1.0f);
    EXPECT_FALSE(m.resolution.IsMoving());
}

TEST(InteractiveResolution, PassSizesAreWholeMultiplesOfEightAndFullSizeIsTheViewportsOwn) {
    struct Case {
        glm::ivec2 viewport;
        float scale;
        glm::ivec2 pass;
    } cases[] = {{{1280, 720}, 1.0f, {0, 0}},   {{1280, 720}, 0.5f, {640, 360}}, {{1280, 720}, 0.25f, {320, 184}},
                 {{1280, 720}, 0.7071f, {904, 512}}, {{10, 6}, 0.25f, {8, 8}}, {{161, 121}, 0.5f, {80, 64}},
                 // The smallest levels keep 32 pixels on the short side, and never go below a quarter for it.
                 {{1280, 720}, 0.125f, {160, 88}}, {{160, 120}, 0.125f, {40, 32}}, {{640, 200}, 0.125f, {104, 32}}};
    for (const Case& c : cases)
        EXPECT_EQ(InteractiveResolution::PassSize(c.viewport, c.scale), c.pass)
            << c.viewport.x << "x" << c.viewport.y << " at " << c.scale;
}

}  // namespace
