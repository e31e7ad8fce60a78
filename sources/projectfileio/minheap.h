#pragma once
// A binary min-heap of entry numbers ordered by an outside table of keys (the block cache's
// use stamps). Keys may change while entries sit in the heap; the owner rebuilds then.
#include <cstdint>
#include <mutex>
#include <vector>

namespace ProjectIO {

class MinHeap {
public:
    // Appends an entry and sifts it up. An entry outside `values` is reported ("Invalid
    // position") and not added.
    void Push(uint64_t x);
    // Restores the heap order from the current keys.
    void Rebuild();
    // The entry with the smallest key; false when empty.
    bool Top(uint64_t& x);
    // Removes the top entry.
    void Pop();
    void Clear();
    size_t Size();

    // Keys by entry number; not owned. Entries at or beyond its size never enter the heap.
    const std::vector<int64_t>* values = nullptr;
    std::vector<uint64_t> heap;
    std::mutex lock;

    // With the lock held.
    void SiftDown(size_t i);

private:
    int64_t Key(uint64_t x) const;
};

}  // namespace ProjectIO
