/*
 * Creates a uniquely named hidden file in the target's own folder, trying again under a new name
 * while the chosen one is taken.
 */
#include "platform/exclusivefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace Platform {

int CreateExclusiveBeside(const std::filesystem::path& target, int mode, std::filesystem::path& made,
                          std::string& error) {
    // Shared by all threads, so two calls in one process never get the same number until it wraps.
    static std::atomic<unsigned> s_counter{0};
    std::random_device seed;
    // A bare file name has no parent path and is placed in the current folder.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // A name taken meanwhile is passed over; the tries are bounded.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(s_counter++) + "-" +
                                   std::to_string(seed() & 0xFFFFFF);
        made = folder / ("." + target.filename().string() + "." + suffix + ".writing");
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        // Only a taken name is worth another try; errors such as a missing folder would repeat.
        if (errno != EEXIST) {
            error = std::strerror(errno);
            made.clear();
            return -1;
        }
    }
    error = "no free temporary name";
    made.clear();
    return -1;
}

}  // namespace Platform
