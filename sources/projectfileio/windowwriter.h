#pragma once
// Writes a conversion's full windows on threads of its own. A direct write waits for the
// disk; done by the worker that filled the window, it leaves that worker's core idle for as
// long, and the last records of a conversion would be written one after the other. Two
// writes in flight also keep a virtual disk busier than one.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ProjectIO {

class WindowWriter {
public:
    explicit WindowWriter(int threads);
    // Runs what is still queued, then ends the threads.
    ~WindowWriter();
    WindowWriter(const WindowWriter&) = delete;
    WindowWriter& operator=(const WindowWriter&) = delete;

    // Queues one write; the threads start with the first. Writes may finish in any order:
    // the caller counts what is in flight and bounds it.
    void Add(std::function<void()> write);
    // Runs the queue dry and ends the threads; later writes run on the caller's thread.
    void Stop();

private:
    void Run();

    const int m_threadCount;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

}  // namespace ProjectIO
