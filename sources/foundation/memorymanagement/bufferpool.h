#pragma once
// Large byte buffers kept for reuse. Fresh anonymous memory costs a page fault and a page
// cleared by the kernel on its first touch, which on virtual machines costs more than the
// work a conversion then does on it; a buffer handed back is kept (up to a retained limit)
// and given to the next request of the same size class instead.
//
// Independent of the C allocator and its tunables. Thread-safe.
#include <cstdint>
#include <memory>

namespace BufferPool {

// Requests below this go to the C allocator; they are cheap there.
constexpr uint64_t k_minPooledBytes = uint64_t(1) << 20;

// A buffer of at least `bytes` bytes, empty when out of memory (or for 0 bytes). With
// `zeroed` every byte is 0; otherwise the contents are whatever the last user left. The
// buffer goes back to the pool when the last copy of the pointer is released.
std::shared_ptr<unsigned char> Acquire(uint64_t bytes, bool zeroed);

// Idle bytes the pool keeps at most; buffers handed back beyond it are unmapped. The default
// is an eighth of the physical memory, at most 1 GiB.
void SetRetainLimit(uint64_t bytes);
uint64_t GetRetainLimit();
// Bytes held idle now.
uint64_t GetIdleBytes();
// Unmaps every idle buffer (at the end of a conversion, so a long-running host keeps none).
void Trim();

}  // namespace BufferPool
