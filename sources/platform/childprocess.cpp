/*
 * Starts a program with posix_spawnp, waits for its end or for a cancel request, and turns its
 * wait status into a result. Run and Cancel share one eventfd: Cancel writes to it from any
 * thread, and the wait inside Run polls it together with a descriptor for the child. A cancelled
 * child gets SIGTERM, then SIGKILL if it outlives the grace period, and is reaped before Run
 * returns.
 */
#include "platform/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace Platform {
namespace {

constexpr int k_graceMilliseconds = 2000;

// On -1 the caller still works: WaitForChild then asks waitpid at least every 20 ms instead of
// sleeping until the child ends.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// The monotonic clock keeps deadlines right when the system time is changed.
int64_t NowMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

enum class Waited { Ended, TimedOut, Cancelled };

// Waits up to `milliseconds` (-1: no bound) for the child to end, or for `cancelFd` (when
// not -1) to be signalled.
Waited WaitForChild(pid_t pid, int pidFd, int cancelFd, int milliseconds, int& status) {
    // Fixed once, so that early wakeups do not lengthen the wait.
    const int64_t deadline = milliseconds < 0 ? -1 : NowMilliseconds() + milliseconds;
    for (;;) {
        // Asked before every sleep, so a child that has already ended is reported as Ended even if
        // a cancel is pending.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return Waited::Ended;
        if (done < 0 && errno != EINTR) return Waited::Ended;
        int timeout = -1;
        if (deadline >= 0) {
            const int64_t remaining = deadline - NowMilliseconds();
            if (remaining <= 0) return Waited::TimedOut;
            timeout = int(remaining);
        }
        // Without a process descriptor the child's end is only seen by asking again.
        if (pidFd < 0) timeout = timeout < 0 ? 20 : std::min(timeout, 20);
        pollfd fds[2];
        nfds_t count = 0;
        if (pidFd >= 0) fds[count++] = {pidFd, POLLIN, 0};
        // The cancel entry is at index 1 behind the child's descriptor, or at 0 without one.
        const nfds_t cancelIndex = count;
        if (cancelFd >= 0) fds[count++] = {cancelFd, POLLIN, 0};
        const int ready = poll(fds, count, timeout);
        // Only a cancel is decided here. A timeout, an interrupted poll or a readable child
        // descriptor goes round again, where waitpid or the deadline settles it.
        if (ready > 0 && cancelFd >= 0 && (fds[cancelIndex].revents & POLLIN)) return Waited::Cancelled;
    }
}

}  // namespace

// Non-blocking, so that Run can look for an earlier cancel without waiting; close-on-exec keeps
// the descriptor out of the child.
ChildProcess::ChildProcess() : m_cancelFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildProcess::~ChildProcess() {
    if (m_cancelFd >= 0) close(m_cancelFd);
}

void ChildProcess::Cancel() {
    if (m_cancelFd < 0) return;
    const uint64_t one = 1;
    // The eventfd stays readable until it is read, so a cancel sent just before the wait begins is
    // not lost.
    ssize_t written = write(m_cancelFd, &one, sizeof(one));
    (void)written;
}

ChildProcessResult ChildProcess::Run(const std::vector<std::string>& argv, const std::string& outputPath) {
    ChildProcessResult result;
    if (argv.empty() || argv.front().empty()) {
        result.error = "no program to run";
        return result;
    }
    if (m_cancelFd >= 0) {
        uint64_t pending = 0;
        // Reading resets the counter, so cancels made before this call stop this run together.
        // With none pending the read fails and the run goes on.
        if (read(m_cancelFd, &pending, sizeof(pending)) == ssize_t(sizeof(pending)) && pending > 0) {
            result.cancelled = true;
            result.error = "cancelled";
            return result;
        }
    }
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which must stay unchanged until the spawn has
    // returned.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* output = outputPath.empty() ? "/dev/null" : outputPath.c_str();
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: standard output must be open before standard
    // error is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that ending it also ends what it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group numbered like the child's pid, which is what kill(-pid) below
    // relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // Without this the child would inherit the calling thread's blocked signals, and a blocked
    // SIGTERM would not end it.
    posix_spawnattr_setsigmask(&attributes, &none);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno.
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        result.error = "cannot start " + argv.front() + ": " + std::strerror(spawned);
        return result;
    }
    result.started = true;
    const int pidFd = OpenPidFd(pid);
    int status = 0;
    const Waited waited = WaitForChild(pid, pidFd, m_cancelFd, -1, status);
    if (waited != Waited::Ended) {
        kill(-pid, SIGTERM);
        // The cancel descriptor is left out here: it is still readable and would end the grace
        // period at once.
        if (WaitForChild(pid, pidFd, -1, k_graceMilliseconds, status) != Waited::Ended) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        result.cancelled = true;
        result.error = "cancelled";
    }
    if (pidFd >= 0) close(pidFd);
    // A cancelled program keeps exitCode -1 even if it handled SIGTERM and exited with a status of
    // its own.
    if (WIFEXITED(status) && !result.cancelled) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (result.error.empty() && result.exitCode != 0)
        result.error = argv.front() + (result.signal ? " ended by signal " + std::to_string(result.signal)
                                                     : " failed with exit status " + std::to_string(result.exitCode));
    return result;
}

}  // namespace Platform
