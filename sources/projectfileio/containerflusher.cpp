#include "projectfileio/containerflusher.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace ProjectIO {

// Shared with the syncing thread, which may outlive the flusher by one sync.
struct ContainerFlusher::Shared {
    int fd = -1;
    uint64_t everyBytes = 0;
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t unsynced = 0;
    bool stopping = false;
    bool waitForSyncs = false;
    bool failed = false;
    bool started = false;  // the thread closes the descriptor once it has started
};

ContainerFlusher::ContainerFlusher(int fd, uint64_t everyBytes) : m_shared(std::make_shared<Shared>()) {
    // Without a descriptor of its own (none left to the process) nothing is synced early;
    // whoever needs the file durable still syncs it.
    m_shared->fd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    m_shared->everyBytes = everyBytes;
}

ContainerFlusher::~ContainerFlusher() { Stop(false); }

void ContainerFlusher::Written(uint64_t bytes) {
    Shared& s = *m_shared;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stopping) return;
        s.unsynced += bytes;
        wake = s.unsynced >= s.everyBytes;
        // Started on the first bytes: stores that never write need no thread. Without one
        // (the process has none left) nothing is synced early: whoever needs the file
        // durable syncs it anyway.
        if (!s.started && !s.stopping) {
            try {
                m_thread = std::thread([shared = m_shared] { Run(shared); });
                s.started = true;
            } catch (const std::system_error&) {
                s.stopping = true;
                wake = false;
            }
        }
    }
    if (wake) s.wake.notify_one();
}

bool ContainerFlusher::Stop(bool waitForSyncs) {
    Shared& s = *m_shared;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.stopping) s.waitForSyncs = waitForSyncs;
        s.stopping = true;
    }
    s.wake.notify_one();
    if (m_thread.joinable()) {
        if (waitForSyncs)
            m_thread.join();
        else
            m_thread.detach();
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.started && s.fd >= 0) {
        // No thread ever started: the copied descriptor is closed here.
        ::close(s.fd);
        s.fd = -1;
    }
    return !s.failed;
}

void ContainerFlusher::Run(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return s.stopping || s.unsynced >= s.everyBytes; });
        if (s.unsynced < s.everyBytes || (s.stopping && !s.waitForSyncs)) break;
        s.unsynced = 0;
        lock.unlock();
        int result = 0;
        if (s.fd >= 0) {
            do result = ::fdatasync(s.fd);
            while (result != 0 && errno == EINTR);
        }
        lock.lock();
        if (result != 0) s.failed = true;
    }
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

}  // namespace ProjectIO
