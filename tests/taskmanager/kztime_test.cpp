/*
 * Checks the conversion of counter ticks to time units, then the millisecond and microsecond
 * clocks built for the process. The first test is pure arithmetic; the second reads real clocks
 * around a sleep, so its upper bound compares the two clocks and not the sleep's length.
 */
#include "taskmanager/kztime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace {

TEST(ClockTest, ScalesCounterReadings) {
    const int64_t k_max = std::numeric_limits<int64_t>::max();
    const struct {
        int64_t ticks;
        int64_t frequency;
        int64_t units;
        int64_t expected;
    } cases[] = {
        {25000000, 10000000, 1000, 2500},
        {25000000, 10000000, 1000000, 2500000},
        {9999, 10000000, 1000, 0},  // integer division truncates
        {0, 1000000000, 1000000, 0},
        // Eleven days on a 10 MHz counter: ticks * 1e6 no longer fits in 64 bits.
        {9504000000000, 10000000, 1000000, 950400000000},
        {k_max, 1000000000, 1000, k_max / 1000000},
        {5, 0, 1000, 0},  // a broken frequency gives 0 instead of a division by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(KZ::ScaleTicks(c.ticks, c.frequency, c.units), c.expected) << c.ticks << " @ " << c.frequency;
}

TEST(ClockTest, ClocksAreMonotonicAndAgree) {
    // The millisecond reading starts first and ends last, so its interval encloses the microsecond
    // one and can come out slightly longer; the bound of 2 ms below leaves room for that and for
    // truncation.
    const int64_t startMs = KZ::GetTimeMilliseconds();
    const int64_t startUs = KZ::GetTimeMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    const int64_t elapsedUs = KZ::GetTimeMicroseconds() - startUs;
    const int64_t elapsedMs = KZ::GetTimeMilliseconds() - startMs;
    EXPECT_GE(elapsedUs, 15000);
    EXPECT_GE(elapsedMs, 14);
    EXPECT_LE(elapsedMs, elapsedUs / 1000 + 2);
    int64_t previous = KZ::GetTimeMicroseconds();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = KZ::GetTimeMicroseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
