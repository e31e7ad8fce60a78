#pragma once
// One frame timed to its glFinish (drawn, not only queued), with the allocations the calling
// thread made meanwhile added to `allocations`; two frames timed in turns.
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>

#include "allocationcounter.h"
#include "menuwindow.h"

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

// One round of two frames timed in turns: on even rounds `a` first, on odd ones `b`, so that
// both meet the same state of the machine. Each frame's time goes to its samples and its
// allocations to its count.
template <class A, class B>
void TimeInTurns(int round, A&& a, MenuBenchSamples& aSamples, uint64_t& aAllocations, B&& b,
                 MenuBenchSamples& bSamples, uint64_t& bAllocations) {
    if (round % 2 != 0) bSamples.Add(TimeFrame(b, bAllocations));
    aSamples.Add(TimeFrame(a, aAllocations));
    if (round % 2 == 0) bSamples.Add(TimeFrame(b, bAllocations));
}

// `warmup` + `frames` rounds of TimeInTurns; what the warm-up rounds timed is dropped.
template <class A, class B>
void TimeRoundsInTurns(int warmup, int frames, A&& a, MenuBenchSamples& aSamples, uint64_t& aAllocations, B&& b,
                       MenuBenchSamples& bSamples, uint64_t& bAllocations) {
    for (int i = 0; i < warmup + frames; ++i) {
        if (i == warmup) {
            aSamples.Clear();
            bSamples.Clear();
            aAllocations = bAllocations = 0;
        }
        TimeInTurns(i, a, aSamples, aAllocations, b, bSamples, bAllocations);
    }
}
