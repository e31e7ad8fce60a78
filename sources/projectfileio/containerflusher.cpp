#include "projectfileio/containerflusher.h"

#include <errno.h>
#include <unistd.h>

namespace ProjectIO {

ContainerFlusher::ContainerFlusher(int fd, uint64_t everyBytes) : m_fd(fd), m_everyBytes(everyBytes) {}

ContainerFlusher::~ContainerFlusher() { Stop(); }

void ContainerFlusher::Written(uint64_t bytes) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return;
        m_unsynced += bytes;
        wake = m_unsynced >= m_everyBytes;
        // Started on the first bytes: stores that never write need no thread.
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    if (wake) m_wake.notify_one();
}

bool ContainerFlusher::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_failed;
}

void ContainerFlusher::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_unsynced >= m_everyBytes; });
        // A sync that was due still runs when stopping: its outcome must be known.
        if (m_unsynced < m_everyBytes) return;
        m_unsynced = 0;
        lock.unlock();
        int result = 0;
        do result = ::fdatasync(m_fd);
        while (result != 0 && errno == EINTR);
        lock.lock();
        if (result != 0) m_failed = true;
    }
}

}  // namespace ProjectIO
