#include "projectfileio/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kzframework/kzassert.h"

namespace ProjectIO {

namespace {

// Whether `fd` is still the file at `path` (a holder before us may have removed it).
bool IsStillThere(int fd, const std::filesystem::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path, int operation) : m_path(path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // Bounded: each round means another holder removed the file between our open and lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            Print(LogWarning, "Cannot open the lock file %s; going on without it", path.string().c_str());
            return;
        }
        int result = 0;
        while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            m_busy = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        if (IsStillThere(fd, path)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (m_fd < 0) return;
    // Only a holder that can have the lock alone removes the file; any other holder or waiter
    // keeps it and removes it when it is the last.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && IsStillThere(m_fd, m_path)) ::unlink(m_path.c_str());
    ::close(m_fd);
}

}  // namespace ProjectIO
