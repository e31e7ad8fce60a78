#pragma once
// The wait of a worker thread for its next job, shared by the pools and the serial queues.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace TaskDetail {

// Moves the front of `queue` into `item`, sleeping on `work` while the queue is empty; before
// each sleep it wakes those waiting on `idle`, since an empty queue may be what they wait
// for. Answers false, taking nothing, once `stop` is set and the queue is empty.
template <class Item>
bool TakeOrWait(std::unique_lock<std::mutex>& lock, std::deque<Item>& queue, Item& item,
                const std::atomic<bool>& stop, std::condition_variable& idle, std::condition_variable& work) {
    for (;;) {
        if (!queue.empty()) {
            item = std::move(queue.front());
            queue.pop_front();
            return true;
        }
        if (stop) return false;
        idle.notify_all();
        work.wait(lock);
    }
}

}  // namespace TaskDetail
