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

// A still frame many periods long (a dense volume cast at full size) starts the motion at the
// level whose pixels fit the period aimed at, down to the smallest; still frames after it that
// only composited the kept picture do not hide what a cast costs.
TEST(InteractiveResolution, AMotionStartsAtTheLevelTheStillFramesPeriodCallsFor) {
    struct Case {
        double aims;  // the still frame's period, in periods aimed at
        int level;
    } cases[] = {{0.9, 0}, {1.5, 2}, {3.0, 3}, {5.0, 4}, {10.0, 5}, {20.0, 6}};
    for (const Case& c : cases) {
        Motion m;
        const double stillMs = c.aims * m.resolution.GetAimMs();
        m.Still(0.0);
        m.Still(stillMs);
        EXPECT_EQ(m.Turn(stillMs), InteractiveResolution::k_levels[c.level]) << c.aims;

        Motion reused;
        reused.Still(0.0);
        reused.Still(stillMs);
        for (int i = 0; i < 3; ++i) {
            reused.Still(stillMs);
            reused.resolution.SetLastDrawReused();
            reused.Still(40.0);
            reused.resolution.SetLastDrawReused();
        }
        EXPECT_EQ(reused.Turn(40.0), InteractiveResolution::k_levels[c.level]) << c.aims << " after reuse";
    }
}

TEST(InteractiveResolution, TheLevelFollowsTheFramePeriod) {
    Motion m;
    ASSERT_EQ(m.resolution.GetTargetFrameMs(), 100.0);
    ASSERT_EQ(m.resolution.GetAimMs(), 70.0);
    m.Still(0.0);
    m.Still(50.0);
    // Quick still frames: the motion starts at full size and stays there while quick.
    EXPECT_EQ(m.Turn(50.0), 1.0f);
    EXPECT_EQ(m.Turn(30.0), 1.0f);
    // Over the target: one level down per frame (two when far over).
    EXPECT_EQ(m.Turn(150.0), InteractiveResolution::k_levels[1]);
    EXPECT_EQ(m.Turn(300.0), InteractiveResolution::k_levels[3]);
    // Within the aim the level holds, and one frame over it (within the target) is smoothed
    // away; frames over it lately go a level down.
    EXPECT_EQ(m.Turn(60.0), InteractiveResolution::k_levels[3]);
    EXPECT_EQ(m.Turn(75.0), InteractiveResolution::k_levels[3]);
    EXPECT_EQ(m.Turn(85.0), InteractiveResolution::k_levels[4]);
    // However quick the level below, the level above was measured over the aim lately: no
    // swinging back to it.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(m.Turn(20.0), InteractiveResolution::k_levels[4]) << i;
    // Once that measure is old, quick frames go up again.
    for (double ms = 0.0; ms <= InteractiveResolution::k_rememberMs; ms += 20.0) m.Turn(20.0);
    const float reached = m.resolution.GetScale();
    EXPECT_GT(reached, InteractiveResolution::k_levels[4]);
    // A pause and a new motion start from the level the last motion reached.
    EXPECT_EQ(m.Still(500.0), 1.0f);
    EXPECT_EQ(m.Turn(50.0), reached);
    // Frames more than a second apart are no motion to measure: the level stays.
    EXPECT_EQ(m.Turn(5000.0), reached);
}

// Frames whose period is a fixed part (the scene, the swap) and a part that grows with the
// volume pass's work (its pixels times its rays' steps), every seventh a third slower (the machine's other work): the turn
// settles at the largest pass whose period is within the aim, keeps every frame within the
// target once settled, and never goes below the smallest pass however slow the frames.
TEST(InteractiveResolution, ATurnSettlesAtTheLargestPassWithinTheAimAndNeverBelowTheSmallest) {
    struct Case {
        double fixedMs, fullPassMs;  // the period's parts, the pass at full size
        int level;                   // where the turn settles
    } cases[] = {{20.0, 1000.0, 4}, {30.0, 400.0, 3},  {20.0, 600.0, 3},    {4.0, 1150.0, 4}, {15.0, 2500.0, 5},
                 {10.0, 100.0, 1},  {10.0, 40.0, 0},   {15.0, 10000.0, 6}, {40.0, 20000.0, 6}};
    for (const Case& c : cases) {
        Motion m;
        auto period = [&](int frame) {
            const float scale = m.resolution.GetScale();
            const double ms = c.fixedMs + c.fullPassMs * double(scale) * double(scale) / InteractiveResolution::StepScale(scale);
            return frame % 7 == 6 ? ms * 1.35 : ms;
        };
        m.Still(0.0);
        m.Still(c.fixedMs + c.fullPassMs);
        m.Turn(c.fixedMs + c.fullPassMs);
        for (int i = 0; i < 40; ++i) m.Turn(period(i));
        const float settled = InteractiveResolution::k_levels[c.level];
        const double settledMs =
            c.fixedMs + c.fullPassMs * double(settled) * double(settled) / InteractiveResolution::StepScale(settled);
        for (int i = 40; i < 200; ++i) {
            const double ms = period(i);
            const float scale = m.Turn(ms);
            ASSERT_EQ(scale, InteractiveResolution::k_levels[c.level]) << c.fixedMs << " + " << c.fullPassMs << ", frame " << i;
            if (settledMs * 1.35 <= m.resolution.GetTargetFrameMs()) {
                EXPECT_LE(ms, m.resolution.GetTargetFrameMs()) << c.fixedMs << " + " << c.fullPassMs << ", frame " << i;
            }
        }
        // The smallest pass a 1280 x 720 window turns with: 160 x 88.
        const glm::ivec2 pass = InteractiveResolution::PassSize({1280, 720}, m.resolution.GetScale());
        EXPECT_TRUE(pass.x == 0 || (pass.x >= 160 && pass.y >= 88)) << pass.x << " x " << pass.y;
    }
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
