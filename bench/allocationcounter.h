#pragma once
// Replaces the global operator new of the benchmark program that includes this header (in one
// file only): every allocation of the process, the engine library's included, is counted.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace BenchAllocations {
inline std::atomic<uint64_t> s_count{0};
inline thread_local uint64_t s_threadCount = 0;
// Allocations so far.
inline uint64_t Count() { return s_count.load(std::memory_order_relaxed); }
// Allocations so far on the calling thread (a frame's own, apart from helper threads').
inline uint64_t ThreadCount() { return s_threadCount; }
}  // namespace BenchAllocations

// Out of line, as the deletes below are: inlined into a caller, GCC 12 at -O3 sees malloc's
// pointer reach operator delete (or free reach operator new's) and warns of a mismatch
// (-Wmismatched-new-delete), though both are these.
[[gnu::noinline]] void* operator new(std::size_t size) {
    BenchAllocations::s_count.fetch_add(1, std::memory_order_relaxed);
    ++BenchAllocations::s_threadCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    BenchAllocations::s_count.fetch_add(1, std::memory_order_relaxed);
    ++BenchAllocations::s_threadCount;
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
