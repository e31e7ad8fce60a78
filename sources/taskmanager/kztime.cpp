/*
 * Reads CLOCK_MONOTONIC in nanoseconds and scales it to milliseconds or microseconds, dropping
 * fractions.
 */
#include "taskmanager/kztime.h"

#include <time.h>

namespace KZ {
namespace {

constexpr int64_t k_nanosecondsPerSecond = 1000000000;

int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * k_nanosecondsPerSecond + now.tv_nsec;
}

}  // namespace

int64_t ScaleTicks(int64_t ticks, int64_t frequency, int64_t unitsPerSecond) {
    if (frequency <= 0) return 0;
    const int64_t seconds = ticks / frequency;
    const int64_t remainder = ticks % frequency;
    // 2500000000 ticks at 1000000000 per second, in milliseconds: 2 whole seconds give 2000, the
    // remainder 500000000 gives 500, together 2500.
    return seconds * unitsPerSecond + remainder * unitsPerSecond / frequency;
}

int64_t GetTimeMilliseconds() { return ScaleTicks(MonotonicNanoseconds(), k_nanosecondsPerSecond, 1000); }

int64_t GetTimeMicroseconds() { return ScaleTicks(MonotonicNanoseconds(), k_nanosecondsPerSecond, 1000000); }

}  // namespace KZ
