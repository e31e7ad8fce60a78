#pragma once
// An advisory lock on a file of its own (flock) that goes away with its last holder: the
// lock file is removed when it is released and no other process holds or waits for it.
// A file removed while another process waited is noticed, and that process locks anew.
// Lock files carry a mark of their own, written before they appear under their name: a file
// of that name without it (a user's own) is never locked, written or removed.
#include <filesystem>

namespace ProjectIO {

class FileLock {
public:
    // `operation`: LOCK_SH or LOCK_EX, with LOCK_NB to give up at once when it is held.
    FileLock(const std::filesystem::path& path, int operation);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    // Not held because another holder has it (only with LOCK_NB).
    bool Busy() const { return m_busy; }
    // Not held because a file this program did not make has the lock file's name.
    bool Foreign() const { return m_foreign; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_busy = false;
    bool m_foreign = false;
};

}  // namespace ProjectIO
