/*
 * Checks the frame rate and the per-frame counters of KZ::Statistics. Draw calls and triangles add
 * up in running counts until Update moves them to the last-frame values and clears them. The same
 * Update call feeds its frame time into a window that yields a new rate once it exceeds one
 * second.
 */
#include "kzframework/kzstatistics.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/testsupport.h"

namespace {

using QvTest::LogRecorder;

TEST(StatisticsTest, FrameRateIsComputedOnceMoreThanASecondHasPassed) {
    KZ::Statistics statistics;
    for (int frame = 1; frame <= 4; ++frame) {
        statistics.Update(0.25f);
        EXPECT_EQ(statistics.GetFPS(), 0.0f) << "frame " << frame;  // 1.0 s is not past one second
    }
    statistics.Update(0.25f);
    EXPECT_FLOAT_EQ(statistics.GetFPS(), 4.0f);  // 5 frames / 1.25 s
    // The window restarts: the next value needs another full second.
    for (int frame = 0; frame < 4; ++frame) statistics.Update(0.5f);
    // The third half-second frame takes the window past one second, giving 3 / 1.5 = 2. The fourth
    // frame already belongs to the next window and leaves the rate alone.
    EXPECT_FLOAT_EQ(statistics.GetFPS(), 3.0f / 1.5f);
}

TEST(StatisticsTest, UpdateClosesTheRunningFrameCounts) {
    KZ::Statistics statistics;
    for (int i = 0; i < 10; ++i) statistics.AddDrawCall();
    statistics.AddTriangles(12);
    statistics.AddTriangles(2);
    EXPECT_EQ(statistics.GetDrawCalls(), 10);
    statistics.Update(0.016f);
    EXPECT_EQ(statistics.GetLastFrameDrawCalls(), 10);
    EXPECT_EQ(statistics.GetLastFrameTriangles(), 14);
    EXPECT_EQ(statistics.GetDrawCalls(), 0);
    EXPECT_EQ(statistics.GetTriangles(), 0);
    statistics.Update(0.016f);  // an empty frame
    EXPECT_EQ(statistics.GetLastFrameDrawCalls(), 0);
    EXPECT_EQ(statistics.GetLastFrameTriangles(), 0);
}

TEST(StatisticsTest, AFrameCountsTrianglesPastTwoToThe31) {
    KZ::Statistics statistics;
    for (int i = 0; i < 3; ++i) statistics.AddTriangles(std::numeric_limits<int>::max());
    statistics.Update(0.016f);
    // Widening before the multiplication keeps the expected 6442450941 from overflowing int.
    EXPECT_EQ(statistics.GetLastFrameTriangles(), 3 * int64_t(std::numeric_limits<int>::max()));
}

TEST(StatisticsTest, BadFiguresAreRefused) {
    KZ::Statistics statistics;
    LogRecorder log;
    statistics.AddTriangles(-3);
    EXPECT_EQ(statistics.GetTriangles(), 0);
    EXPECT_TRUE(log.Contains("W: Negative triangle count -3 ignored"));
    for (const float bad : {-2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        log.Clear();
        statistics.Update(bad);
        EXPECT_TRUE(log.Contains("W: Frame time")) << bad;
    }
    // The refused times add 0 s but their Update calls still count, so the rate is 3 / 1.5 = 2.
    statistics.Update(1.5f);  // three frames in 1.5 s: the bad ones counted as frames of no time
    EXPECT_FLOAT_EQ(statistics.GetFPS(), 2.0f);
}

}  // namespace
