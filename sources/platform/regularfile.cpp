/*
 * Opens the path first and then examines the descriptor with fstat, so the check applies to the
 * very file that will be read.
 */
#include "platform/regularfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

FILE* OpenRegularFile(const std::string& path, uint64_t& size, std::string& error) {
    size = 0;
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode was only for the open; the caller gets an ordinary blocking stream.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        error = std::strerror(errno);
        // Until fdopen succeeds the descriptor still belongs to this function.
        close(fd);
        return nullptr;
    }
    size = uint64_t(status.st_size);
    return stream;
}

}  // namespace Platform
