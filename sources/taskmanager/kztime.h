#pragma once
// The framework clocks: monotonic, no fixed origin; only differences mean anything.
#include <cstdint>

namespace KZ {

int64_t GetTimeMilliseconds();
int64_t GetTimeMicroseconds();

// A counter reading of `ticks` at `frequency` ticks per second, in units of
// 1/`unitsPerSecond` seconds. Exact over the whole counter range: the whole seconds and
// the remainder are scaled apart, so the product never leaves 64 bits.
int64_t ScaleTicks(int64_t ticks, int64_t frequency, int64_t unitsPerSecond);

}  // namespace KZ
