/*
 * Runs queued write callbacks on a pool of threads that share one mutex-guarded queue. Add queues
 * a callback and wakes a thread, Run takes callbacks from the front and executes them with the
 * mutex released, and Stop ends the threads and finishes what remains. Once stopped, or when no
 * thread could be started, a write runs inside Add itself.
 */
#include "projectfileio/windowwriter.h"

#include <utility>

namespace ProjectIO {

WindowWriter::WindowWriter(int threads) : m_threadCount(threads > 0 ? threads : 1) {}

WindowWriter::~WindowWriter() { Stop(); }

void WindowWriter::Add(std::function<void()> write) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(write));
            if (m_threads.empty()) {
                try {
                    for (int i = 0; i < m_threadCount; ++i) m_threads.emplace_back([this] { Run(); });
                } catch (...) {
                    // No thread could be had: what is queued runs on the caller's thread below.
                }
            }
            if (!m_threads.empty()) {
                m_wake.notify_one();
                return;
            }
            // The mutex has been held since the push, so the back entry is still this caller's
            // write.
            write = std::move(m_queue.back());
            m_queue.pop_back();
        }
    }
    write();
}

void WindowWriter::Stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Joining happens without the mutex, which Run needs to finish. A second Stop finds no
        // threads to join.
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& thread : threads) thread.join();
    // Nothing is left behind unwritten, even when no thread ever ran it.
    std::deque<std::function<void()>> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left.swap(m_queue);
    }
    for (std::function<void()>& write : left) write();
}

void WindowWriter::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        // Empty here means stopping; while work remains, a thread keeps going despite the flag.
        if (m_queue.empty()) return;
        std::function<void()> write = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        write();
        lock.lock();
    }
}

}  // namespace ProjectIO
