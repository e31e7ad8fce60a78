#pragma once
// Hands what a conversion has written to the disk while it still runs. A file written with
// O_DIRECT still waits in the disk's own cache until a sync; syncing everything at the end
// stalls for as long as the disk takes to store it all, while syncs along the way overlap
// that with the conversion's work, and leave the final sync little to do.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ProjectIO {

class ContainerFlusher {
public:
    // Syncs `fd` (which stays the caller's) whenever `everyBytes` more were written.
    ContainerFlusher(int fd, uint64_t everyBytes);
    ~ContainerFlusher();
    ContainerFlusher(const ContainerFlusher&) = delete;
    ContainerFlusher& operator=(const ContainerFlusher&) = delete;

    // `bytes` more reached the file.
    void Written(uint64_t bytes);
    // Runs the sync that is due, if any, and ends; false when any sync failed.
    bool Stop();

private:
    void Run();

    const int m_fd;
    const uint64_t m_everyBytes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    uint64_t m_unsynced = 0;
    bool m_stopping = false;
    bool m_failed = false;
    std::thread m_thread;
};

}  // namespace ProjectIO
