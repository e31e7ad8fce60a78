#pragma once
// One frame timed to its glFinish (drawn, not only queued), with the allocations the calling
// thread made meanwhile added to `allocations`.
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>

#include "allocationcounter.h"

template <class Frame>
double TimeFrame(Frame&& frame, uint64_t& allocations) {
    const uint64_t before = BenchAllocations::ThreadCount();
    const auto start = std::chrono::steady_clock::now();
    frame();
    glFinish();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    allocations += BenchAllocations::ThreadCount() - before;
    return us;
}
