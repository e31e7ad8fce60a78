#pragma once
// Hands what a conversion has written to the disk while it still runs. A file written with
// O_DIRECT still waits in the disk's own cache until a sync; syncing everything at the end
// stalls for as long as the disk takes to store it all, while syncs along the way overlap
// that with the conversion's work, and leave the final sync little to do.
#include <cstdint>
#include <memory>
#include <thread>

namespace ProjectIO {

class ContainerFlusher {
public:
    // Syncs the file of `fd` whenever `everyBytes` more were written, through a descriptor
    // of its own: the caller may close `fd` once the flusher has stopped.
    ContainerFlusher(int fd, uint64_t everyBytes);
    ~ContainerFlusher();
    ContainerFlusher(const ContainerFlusher&) = delete;
    ContainerFlusher& operator=(const ContainerFlusher&) = delete;

    // `bytes` more reached the file.
    void Written(uint64_t bytes);
    // Ends: no sync starts any more. With `waitForSyncs` the sync that is due or under way
    // runs to its end first; without, one under way ends on its own, so that the writer never
    // waits for the disk (whoever needs the file durable syncs it). False when a sync that
    // ended so far failed.
    bool Stop(bool waitForSyncs);

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace ProjectIO
