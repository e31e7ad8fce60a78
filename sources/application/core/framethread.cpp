/*
 * Holds the frame thread's id in one atomic, which threads query without a lock; a
 * default-constructed id means that none has claimed the role.
 */
#include "application/core/framethread.h"

#include <atomic>

namespace {
std::atomic<std::thread::id> s_frameThread{};
}

namespace FrameThread {

void Claim() { s_frameThread.store(std::this_thread::get_id()); }

void Release(std::thread::id owner) {
    std::thread::id expected = owner;
    // Clears only the owner's own claim, so a late release leaves another thread's newer claim
    // standing.
    s_frameThread.compare_exchange_strong(expected, std::thread::id());
}

bool IsCurrent() { return s_frameThread.load() == std::this_thread::get_id(); }

bool Exists() { return s_frameThread.load() != std::thread::id(); }

}  // namespace FrameThread
