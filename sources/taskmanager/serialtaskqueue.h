#pragma once
// One thread of its own that runs posted functions one after the other, in order.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SerialTaskQueue {
public:
    // The name labels the thread in the profiler and in the log.
    explicit SerialTaskQueue(std::string name = "Serial Queue");
    // Stops the queue; functions still queued are dropped without running.
    ~SerialTaskQueue();
    SerialTaskQueue(const SerialTaskQueue&) = delete;
    SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

    // Appends a function and wakes the thread. While stopping, the function is dropped.
    // After a stop from another thread, added functions stay queued unrun.
    void Add(std::function<void()> function);
    // Blocks until the queue is empty and no function runs (or the queue is stopping).
    void Wait();
    // Drops the queued functions and ends the thread after the running one. From the
    // queue's own thread it does not join: the thread ends after the current function and
    // later Adds are dropped.
    void Stop();

    std::vector<uint32_t> GetThreadIds() const;

private:
    void ThreadLoop();

    const std::string m_name;
    const std::string m_logOwner;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false};
    std::atomic<uint32_t> m_threadId{0};
    std::deque<std::function<void()>> m_queue;
    std::unique_ptr<std::thread> m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_workCondition;
    std::condition_variable m_idleCondition;
};
