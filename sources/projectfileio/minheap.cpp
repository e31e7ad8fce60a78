/*
 * Keeps entry numbers in an array laid out as a binary heap, smallest key at the front, and looks
 * the keys up in the outside table at each comparison. The mutex is not recursive: Push, Rebuild
 * and Pop take it and then sift, so SiftDown and Key must not lock it again.
 */
#include "projectfileio/minheap.h"

#include <utility>

#include "kzframework/kzassert.h"

namespace ProjectIO {

int64_t MinHeap::Key(uint64_t x) const {
    // Entries were checked against the table when pushed; a table that shrank since ranks them last.
    return values && x < values->size() ? (*values)[x] : INT64_MAX;
}

void MinHeap::Push(uint64_t x) {
    std::lock_guard<std::mutex> guard(lock);
    const bool valid = values && x < values->size();
    QVASSERT(valid, "Invalid position");
    if (!valid) return;
    heap.push_back(x);
    size_t i = heap.size() - 1;
    while (i != 0) {
        const size_t parent = (i - 1) / 2;
        if (!(Key(heap[i]) < Key(heap[parent]))) break;
        std::swap(heap[i], heap[parent]);
        i = parent;
    }
}

void MinHeap::SiftDown(size_t i) {
    const size_t n = heap.size();
    for (;;) {
        const size_t left = 2 * i + 1;
        const size_t right = 2 * i + 2;
        size_t smallest = i;
        if (left < n && Key(heap[left]) < Key(heap[smallest])) smallest = left;
        if (right < n && Key(heap[right]) < Key(heap[smallest])) smallest = right;
        if (smallest == i) return;
        std::swap(heap[i], heap[smallest]);
        i = smallest;
    }
}

void MinHeap::Rebuild() {
    std::lock_guard<std::mutex> guard(lock);
    // Entries from size / 2 on have no children, so sifting starts at the last parent and ends at
    // the root: with 5 entries j takes 1, then 0. Testing before decrementing keeps the unsigned
    // index from wrapping.
    for (size_t j = heap.size() / 2; j-- > 0;) SiftDown(j);
}

bool MinHeap::Top(uint64_t& x) {
    std::lock_guard<std::mutex> guard(lock);
    if (heap.empty()) return false;
    x = heap.front();
    return true;
}

void MinHeap::Pop() {
    std::lock_guard<std::mutex> guard(lock);
    if (heap.empty()) return;
    heap.front() = heap.back();
    heap.pop_back();
    if (!heap.empty()) SiftDown(0);
}

void MinHeap::Clear() {
    std::lock_guard<std::mutex> guard(lock);
    heap.clear();
}

size_t MinHeap::Size() {
    std::lock_guard<std::mutex> guard(lock);
    return heap.size();
}

}  // namespace ProjectIO
