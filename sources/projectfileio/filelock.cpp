#include "projectfileio/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "kzframework/kzassert.h"

namespace ProjectIO {

namespace {

// What every lock file of this program holds, and nothing else.
constexpr char k_mark[] = "qvistor lock file\n";
constexpr size_t k_markSize = sizeof(k_mark) - 1;

std::atomic<unsigned> s_counter{0};

// Whether `fd` is still the file at `path` (a holder before us may have removed it).
bool IsStillThere(int fd, const std::filesystem::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool WriteMark(int fd) { return ::write(fd, k_mark, k_markSize) == ssize_t(k_markSize); }

// Whether the open file is a lock file of this program: a regular file holding the mark.
bool IsOurs(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != off_t(k_markSize)) return false;
    char text[k_markSize] = {};
    return ::pread(fd, text, k_markSize, 0) == ssize_t(k_markSize) && std::memcmp(text, k_mark, k_markSize) == 0;
}

// Makes the lock file with its mark under its name in one step (a link that never replaces),
// so that no other process sees it without the mark. True when it exists afterwards, made
// by this call or another.
bool MakeLockFile(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const bool made = WriteMark(fd) &&
                          (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                           errno == EEXIST);
        ::close(fd);
        return made;
    }
    // A file system without unnamed files: a hidden name of this process, linked and removed.
    std::filesystem::path temporary = path;
    temporary += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool made = WriteMark(fd);
    ::close(fd);
    made = made && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    return made;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path, int operation) : m_path(path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // Bounded: each round means another holder removed the file between our open and lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            if (!MakeLockFile(path)) {
                Print(LogWarning, "Cannot make the lock file %s; going on without it", path.string().c_str());
                return;
            }
            continue;
        }
        if (fd < 0 && errno != ELOOP) {
            Print(LogWarning, "Cannot open the lock file %s; going on without it", path.string().c_str());
            return;
        }
        if (fd < 0 || !IsOurs(fd)) {
            if (fd >= 0) ::close(fd);
            m_foreign = true;
            Print(LogWarning, "%s is not a lock file of this program; it is left as it is", path.string().c_str());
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
